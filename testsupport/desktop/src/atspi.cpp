// SPDX-License-Identifier: MIT
#include <cidbox_test/atspi.h>
#include <cidbox_test/paths.h>
#include <cidbox_test/wait.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <csignal>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace cidbox::test {

namespace {

// Gives a test its own D-Bus session and reads or works the accessibility tree of programs running
// on it. The constructor starts the bus and keeps its address, which join() and start() put into a
// program's environment. Dumping, pressing and watching each run the Python script as a child
// process on that same bus. A dump's JSON becomes a tree of AccessibleNode, which waitForTree()
// fetches again and again until a predicate holds. The destructor ends the bus, so programs
// started on it should be ended first.
bool executable(const char* path)
{
    return ::access(path, X_OK) == 0;
}

// A missing key or a value that is not a string gives "", since QJsonValue::toString() does.
std::string str(const QJsonValue& v)
{
    return v.toString().toStdString();
}

std::vector<std::string> strings(const QJsonValue& v)
{
    std::vector<std::string> out;
    for (const auto& e : v.toArray())
        out.push_back(str(e));
    return out;
}

// Fills `n` and, by recursion, its children. One node without a role or children list rejects the
// whole tree, so fromJson() never returns part of one. The root has depth 0, so depth 64 still
// parses and depth 65 fails.
bool fromObject(const QJsonObject& o, AccessibleNode& n, int depth)
{
    if (!o.contains("role") || !o.contains("children") || depth > 64)
        return false;
    n.role = str(o["role"]);
    n.name = str(o["name"]);
    n.id = str(o["id"]);
    // Null or missing text leaves the field untouched, which keeps "no text" apart from an empty
    // text.
    if (o["text"].isString())
        n.text = str(o["text"]);
    n.states = strings(o["states"]);
    n.actions = strings(o["actions"]);
    for (const auto& c : o["children"].toArray()) {
        AccessibleNode child;
        if (!fromObject(c.toObject(), child, depth + 1))
            return false;
        n.children.push_back(std::move(child));
    }
    return true;
}

// Appends a parent before its children and goes on below a match. The pointers lead into the tree
// of `n` and are good only while that tree lives unchanged.
void collect(const AccessibleNode& n, const std::function<bool(const AccessibleNode&)>& match,
             std::vector<const AccessibleNode*>& out)
{
    if (match(n))
        out.push_back(&n);
    for (const auto& c : n.children)
        collect(c, match, out);
}

} // namespace

// The build writes these in as compile definitions.
std::filesystem::path atspiScript()
{
    return CIDBOX_TEST_SOURCE_DIR "/testsupport/atspi/atspi_dump.py";
}
std::filesystem::path python3()
{
    return CIDBOX_TEST_PYTHON3;
}

bool AccessibleNode::hasState(std::string_view state) const
{
    for (const auto& s : states)
        if (s == state)
            return true;
    return false;
}

// Depth first, starting with this node itself; nullptr when nothing matches. The result points
// into this tree, so don't call it on a temporary and keep the pointer.
const AccessibleNode*
AccessibleNode::find(const std::function<bool(const AccessibleNode&)>& match) const
{
    if (match(*this))
        return this;
    for (const auto& c : children)
        if (const AccessibleNode* hit = c.find(match))
            return hit;
    return nullptr;
}

const AccessibleNode* AccessibleNode::findByName(std::string_view wanted,
                                                 std::string_view wantedRole) const
{
    return find([&](const AccessibleNode& n) {
        // The name must be equal as a whole; an empty role accepts nodes of every role.
        return n.name == wanted && (wantedRole.empty() || n.role == wantedRole);
    });
}

std::vector<const AccessibleNode*>
AccessibleNode::findAll(const std::function<bool(const AccessibleNode&)>& match) const
{
    std::vector<const AccessibleNode*> out;
    collect(*this, match, out);
    return out;
}

std::vector<const AccessibleNode*> AccessibleNode::findAllByRole(std::string_view wantedRole) const
{
    return findAll([&](const AccessibleNode& n) { return n.role == wantedRole; });
}

std::optional<AccessibleNode> AccessibleNode::fromJson(const std::string& json)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &err);
    // The empty string that dumpJson() returns on failure is a parse error too, so dump() turns it
    // into nullopt here.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    AccessibleNode n;
    if (!fromObject(doc.object(), n, 0))
        return std::nullopt;
    return n;
}

bool AtSpiSession::available()
{
    if (!executable("/usr/bin/dbus-run-session") || !executable("/usr/libexec/at-spi-bus-launcher"))
        return false;
    Environment env;
    env.inherit("PATH");
    try {
        // Only a real import shows that the bindings work with this interpreter; no result within
        // 20 seconds counts as unavailable.
        Process p({python3().string(), "-c", "import pyatspi"}, env);
        auto st = p.waitExit(std::chrono::seconds(20));
        return st && st->ok();
    } catch (const std::exception&) {
        return false;
    }
}

AtSpiSession::AtSpiSession() : dir_("atspi")
{
    // The bus launcher puts its socket under XDG_RUNTIME_DIR (else under
    // ~/.cache): private folders keep sessions of parallel tests apart.
    Environment env;
    env.inherit("PATH").inherit("ASAN_OPTIONS").inherit("LSAN_OPTIONS").inherit("UBSAN_OPTIONS");
    env.set("HOME", dir_.makeDir("home").string());
    env.set("XDG_RUNTIME_DIR", dir_.makeDir("runtime").string());
    // The holder prints the bus address and its own pid, then waits; when
    // it ends, dbus-run-session ends the bus and the bus its services.
    bus_.emplace(
        std::vector<std::string>{"dbus-run-session", "--", "/bin/sh", "-c",
                                 "echo \"$DBUS_SESSION_BUS_ADDRESS\"; echo $$; exec sleep 3600"},
        env);
    std::string out;
    // Two newlines mean that both lines are complete, so a pid is not read half written. A process
    // that ended also stops the wait with `ok` true; the empty address or pid then reveals the
    // failure below.
    const bool ok = waitUntil(
        [&] {
            out = bus_->stdoutText();
            return std::count(out.begin(), out.end(), '\n') >= 2 || !bus_->running();
        },
        std::chrono::seconds(60)); // ends when the bus is up; long for a loaded machine
    std::istringstream lines(out);
    std::string pid;
    std::getline(lines, address_);
    std::getline(lines, pid);
    if (!ok || address_.empty() || pid.empty()) {
        // Taken before the reset, which destroys the process and its captured output.
        std::string err = bus_->stderrText();
        bus_.reset();
        throw std::runtime_error("dbus-run-session did not start: " + err);
    }
    holderPid_ = std::stoi(pid);
}

AtSpiSession::~AtSpiSession()
{
    if (!bus_)
        return;
    // `exec` keeps the shell's pid, so the signal reaches the sleep itself, and its end brings
    // down dbus-run-session and the bus. Killing is only the fallback after 3 seconds.
    if (holderPid_ > 0)
        ::kill(holderPid_, SIGTERM);
    if (!bus_->waitExit(std::chrono::seconds(3)))
        bus_->kill();
}

// Works on a copy: the caller's environment stays as it was.
Environment AtSpiSession::join(Environment env) const
{
    env.set("DBUS_SESSION_BUS_ADDRESS", address_);
    // Qt otherwise exports its tree only when the desktop reports that assistive technology is in
    // use.
    env.set("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    // An inherited address would lead the program to another accessibility bus than the one
    // belonging to this session.
    env.unset("AT_SPI_BUS_ADDRESS");
    // For a sanitizer build (a plain build ignores the option): Qt is built
    // without frame pointers, so the fast unwinder stops at the first Qt
    // frame. Qt's D-Bus thread, busy on this bus, may still be ending when the
    // program exits; what it leaks then shows no frame that
    // testsupport/lsan.supp could match unless the whole stack is taken.
    const std::string asan = env.get("ASAN_OPTIONS").value_or("");
    // A value chosen by the caller wins. Otherwise "detect_leaks=1" becomes
    // "detect_leaks=1:fast_unwind_on_malloc=0", and an empty setting gets the option without the
    // colon.
    if (asan.find("fast_unwind_on_malloc=") == std::string::npos)
        env.set("ASAN_OPTIONS", asan + (asan.empty() ? "" : ":") + "fast_unwind_on_malloc=0");
    return env;
}

Process AtSpiSession::start(const ProgramEnv& env, const std::filesystem::path& program,
                            std::vector<std::string> args) const
{
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions opts;
    opts.workDir = env.home();
    return Process(std::move(argv), join(env.environment()), opts);
}

// Types "a" and "b" become `watch --event a --event b`. Returning only after the "listening" line
// lets the caller trigger an event at once without losing it.
Process AtSpiSession::watch(const std::vector<std::string>& types,
                            std::chrono::milliseconds timeout) const
{
    std::vector<std::string> args{"watch"};
    for (const std::string& type : types) {
        args.emplace_back("--event");
        args.push_back(type);
    }
    Process p = runScript(args);
    if (!p.readLineWith("listening", timeout))
        throw std::runtime_error("the event listener did not register: " + p.stderrText());
    return p;
}

// Builds the environment from nothing but PATH and the session's own values. The two folders are
// those the constructor made for the bus, so the script shares its runtime folder.
Process AtSpiSession::runScript(const std::vector<std::string>& args) const
{
    Environment env;
    env.inherit("PATH");
    env.set("HOME", dir_.file("home").string());
    env.set("XDG_RUNTIME_DIR", dir_.file("runtime").string());
    env.set("DBUS_SESSION_BUS_ADDRESS", address_);
    // Names such as "线0" pass through the arguments and the output, so both need UTF-8 whatever
    // the locale of the test run.
    env.set("LANG", "C.UTF-8");
    env.set("PYTHONIOENCODING", "utf-8");
    env.set("PYTHONDONTWRITEBYTECODE", "1");
    std::vector<std::string> argv{python3().string(), atspiScript().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return Process(argv, env);
}

namespace {

// The script takes seconds: 1500 ms becomes "1.500000".
std::string seconds(std::chrono::milliseconds ms)
{
    return std::to_string(static_cast<double>(ms.count()) / 1000.0);
}

} // namespace

std::string AtSpiSession::dumpJson(const std::string& app, std::chrono::milliseconds timeout) const
{
    Process p = runScript({"dump", "--app", app, "--timeout", seconds(timeout)});
    // The script waits up to `timeout` itself; the 20 seconds on top leave room for starting
    // Python and writing the answer.
    auto st = p.waitExit(timeout + std::chrono::seconds(20));
    if (!st || !st->ok())
        return {};
    return p.stdoutText();
}

std::optional<AccessibleNode> AtSpiSession::dump(const std::string& app,
                                                 std::chrono::milliseconds timeout) const
{
    return AccessibleNode::fromJson(dumpJson(app, timeout));
}

std::optional<AccessibleNode>
AtSpiSession::waitForTree(const std::string& app,
                          const std::function<bool(const AccessibleNode&)>& match,
                          std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The floor of 100 ms gives the script a positive timeout even when `left` is 0 or
        // negative, so a zero `timeout` still gets one try.
        auto tree = dump(app, std::max(left, std::chrono::milliseconds(100)));
        if (tree && match(*tree))
            return tree;
        // Checked after the dump, so a match that arrives late is still returned, and the call may
        // last longer than `timeout`.
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        ::usleep(50000);
    }
}

AtSpiSession::PressResult AtSpiSession::press(const std::string& app, const std::string& name,
                                              const std::string& role,
                                              std::chrono::milliseconds timeout) const
{
    std::vector<std::string> args{"press",     "--app",         app, "--name", name,
                                  "--timeout", seconds(timeout)};
    if (!role.empty())
        args.insert(args.end(), {"--role", role});
    Process p = runScript(args);
    auto st = p.waitExit(timeout + std::chrono::seconds(20));
    PressResult r;
    const std::string out = p.stdoutText();
    // Needs both a successful exit and the key in the output.
    r.found = st && st->ok() && out.find("\"pressed\"") != std::string::npos;
    // Compares plain text, including the one space after the colon, so the script's JSON
    // formatting must stay as it is. Never true unless `found` is.
    r.replied = r.found && out.find("\"replied\": true") != std::string::npos;
    return r;
}

} // namespace cidbox::test
