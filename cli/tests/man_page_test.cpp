// SPDX-License-Identifier: MIT
// cidbox(1) as the build makes it from the command's declaration.
#include "app.h"
#include "man_page.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using cidbox::cli::troffText;

// Checks that plain text and the declared commands become troff source that prints as written. The
// table pairs a text with the source expected from troffText. The page tests build the real parser
// with makeApp, fill a small frame from it and walk its command tree, so a newly declared
// subcommand or option is checked without a change here.
struct Escape {
    const char* name;
    const char* text;
    const char* troff;
};

class TroffText : public ::testing::TestWithParam<Escape> {};

TEST_P(TroffText, PrintsTheTextLiterally)
{
    EXPECT_EQ(troffText(GetParam().text), GetParam().troff);
}

// In troff, \- prints a minus sign, \e a backslash, and \& nothing at all: it only takes the first
// place on the line, so that the dot or quote after it is ordinary text.
INSTANTIATE_TEST_SUITE_P(
    Cases, TroffText,
    ::testing::Values(Escape{"PlainWords", "plain words", "plain words"},
                      Escape{"Hyphens", "--count, caller-ID", "\\-\\-count, caller\\-ID"},
                      Escape{"Backslash", "a \\n in C", "a \\en in C"},
                      // A line that starts with . or ' would be a request.
                      Escape{"DotFirst", ".SH not a section", "\\&.SH not a section"},
                      Escape{"QuoteOrDotFirstOnLaterLines", "one\n'quoted\n.x",
                             "one\n\\&'quoted\n\\&.x"},
                      Escape{"DotLast", "ends with a dot.", "ends with a dot."}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ManPage, FillsTheFrameFromTheDeclaration)
{
    cidbox::cli::Action action;
    const auto app = cidbox::cli::makeApp(action);
    const std::string page = cidbox::cli::fillManPage(
        ".TH CIDBOX 1 \"\" \"kit @VERSION@\"\n.SH SYNOPSIS\n@SYNOPSIS@\n.SH COMMANDS\n@COMMANDS@\n"
        ".SH FILES\nhand-written\n",
        *app, "9.8.7");
    EXPECT_NE(page.find("kit 9.8.7"), std::string::npos);
    // No mark may be left over, so this covers all three replacements at once.
    EXPECT_EQ(page.find('@'), std::string::npos) << page;
    EXPECT_NE(page.find(".SH FILES\nhand-written\n"), std::string::npos);
    // Every command the parser knows, with every option it declares.
    std::vector<const CLI::App*> todo = cidbox::cli::subcommands(*app);
    ASSERT_FALSE(todo.empty());
    // Walks the tree with a stack. A command with subcommands only adds them to it; the entries
    // are checked for the leaves.
    while (!todo.empty()) {
        const CLI::App* cmd = todo.back();
        todo.pop_back();
        const auto subs = cidbox::cli::subcommands(*cmd);
        todo.insert(todo.end(), subs.begin(), subs.end());
        if (!subs.empty())
            continue;
        const std::string usage = cidbox::cli::troffUsage(*cmd);
        // The .br after the synopsis and the .TP before the entry keep one of them from passing
        // for the other.
        EXPECT_NE(page.find("\\fBcidbox\\fR " + usage + "\n.br\n"), std::string::npos)
            << "synopsis of " << cidbox::cli::pathOf(*cmd);
        EXPECT_NE(page.find(".TP\n" + usage + "\n"), std::string::npos)
            << "entry of " << cidbox::cli::pathOf(*cmd);
        for (const CLI::Option* o : cidbox::cli::declaredOptions(*cmd))
            EXPECT_NE(page.find(troffText(cidbox::cli::asSentence(o->get_description()))),
                      std::string::npos)
                << o->get_name() << " of " << cidbox::cli::pathOf(*cmd);
    }
    // Belongs to the program itself, so the walk over its subcommands does not reach it.
    EXPECT_NE(page.find("\\fB\\-\\-version\\fR"), std::string::npos);
}

TEST(ManPage, RefusesAFrameWithoutItsMarks)
{
    cidbox::cli::Action action;
    const auto app = cidbox::cli::makeApp(action);
    // Each frame lacks one mark: the version, the synopsis and the commands, in that order.
    for (const char* frame :
         {"@SYNOPSIS@ @COMMANDS@", "@VERSION@ @COMMANDS@", "@VERSION@ @SYNOPSIS@"})
        EXPECT_THROW(cidbox::cli::fillManPage(frame, *app, "1"), std::invalid_argument) << frame;
}

} // namespace
