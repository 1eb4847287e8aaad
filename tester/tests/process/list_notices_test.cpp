// SPDX-License-Identifier: MIT
// What a screen reader hears of a poll tick: Test as a process on the
// scripted driver under its own Xvfb, LBMsg with the keyboard focus, and a
// listener on the accessibility bus. A tick that brings two numbers selects
// the last of them once: the new line's "selected" state on, the old line's
// off, then the focus moving from where it was to the new line ("focused"
// off, "focused" on, the focus event), in that order and with nothing else
// of the list between them. (Qt 6.4's bridge tells of a selection through
// the line's state alone: the listener, registered for selection changes
// too, hears no other.)
#include <cidbox_test/atspi.h>
#include <cidbox_test/paths.h>
#include <cidbox_test/program_env.h>
#include <cidbox_test/x11.h>
#include <cidbox_test/xvfb.h>

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace cidbox::test;
using namespace std::chrono_literals;

const std::string kMainTitle = "LX1/2/4 路主叫号码接收盒测试 V1.01";
constexpr auto kPatience = 20s; // each wait ends at its event

struct Notice {
    std::string type;
    int detail1 = 0;
    std::string role;
    std::string name;
    bool operator==(const Notice&) const = default;
    friend void PrintTo(const Notice& n, std::ostream* os)
    {
        *os << n.type << " " << n.detail1 << " [" << n.role << "] " << n.name;
    }
};

std::optional<Notice> parse(const std::string& line)
{
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    if (!o.contains("type"))
        return std::nullopt;
    return Notice{o["type"].toString().toStdString(), o["detail1"].toInt(),
                  o["role"].toString().toStdString(), o["name"].toString().toStdString()};
}

// The notices of LBMsg and its lines; the window's others are left out.
bool ofTheList(const Notice& n)
{
    return n.role == "list" || n.role == "list item";
}

// The list's notices the listener prints from now on, until one matches `last`.
std::vector<Notice> noticesUntil(Process& listener, const Notice& last)
{
    std::vector<Notice> out;
    while (const std::optional<std::string> line = listener.readLine(kPatience)) {
        const std::optional<Notice> n = parse(*line);
        if (!n || !ofTheList(*n))
            continue;
        out.push_back(*n);
        if (*n == last)
            break;
    }
    return out;
}

class ListNoticesTest : public XvfbTest {};

TEST_F(ListNoticesTest, ATickSelectsItsLastNumberLineOnceWithTheFocusOnTheList)
{
    CIDBOX_REQUIRE_ATSPI();
    ProgramEnv env(display());
    env.writeScript("count 4\n");
    AtSpiSession session;
    Process listener =
        session.watch({"object:state-changed:selected", "object:state-changed:focused",
                       "object:selection-changed", "focus:"});
    Process test = session.start(env, binDir() / "Test");
    const auto win = findWindow(display(), kMainTitle, kPatience);
    ASSERT_TRUE(win) << test.stderrText();
    const auto g = geometry(display(), *win);
    ASSERT_TRUE(g);

    // A click on a line of the list selects it and gives the list the focus
    // (the list's or the line's, as the window's activation comes before or
    // after the click's selection).
    Environment xenv = Environment::current();
    xenv.set("DISPLAY", display());
    Process click({"xdotool", "mousemove", "--sync", std::to_string(g->x + 150),
                   std::to_string(g->y + 150), "click", "1"},
                  xenv);
    const auto clicked = click.waitExit(kPatience);
    ASSERT_TRUE(clicked && clicked->ok()) << click.stderrText();
    // What the list told before the tick is where the selection and the
    // focus were.
    const std::string selectedType = "object:state-changed:selected";
    std::optional<Notice> focus;
    std::string before;
    const auto follow = [&](const Notice& n) {
        if (n.type == "focus:" && ofTheList(n))
            focus = n;
        if (n.type == selectedType && n.detail1 == 1)
            before = n.name;
    };
    while (!focus) {
        const std::optional<std::string> line = listener.readLine(kPatience);
        if (!line)
            break;
        if (const std::optional<Notice> n = parse(*line))
            follow(*n);
    }
    ASSERT_TRUE(focus) << listener.stdoutText() << test.stderrText();

    // Two numbers in the next tick.
    env.appendScript("number 0 13912345678 at next\n"
                     "number 3 02188886666 at next\n");
    const std::string line = "线3:来电号码:02188886666";
    const Notice selected{selectedType, 1, "list item", line};
    std::vector<Notice> heard = noticesUntil(listener, {"focus:", 0, "list item", line});
    auto tick = heard.begin();
    for (; tick != heard.end() && *tick != selected; ++tick)
        follow(*tick);
    heard.erase(heard.begin(), tick);
    const std::vector<Notice> expected = {
        selected,
        {selectedType, 0, "list item", before},
        {"object:state-changed:focused", 0, focus->role, focus->name},
        {"object:state-changed:focused", 1, "list item", line},
        {"focus:", 0, "list item", line},
    };
    EXPECT_FALSE(before.empty()) << listener.stdoutText();
    EXPECT_EQ(heard, expected) << listener.stdoutText();
    EXPECT_TRUE(test.running()) << test.stderrText();
}

} // namespace
