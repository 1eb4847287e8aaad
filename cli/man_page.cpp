// SPDX-License-Identifier: MIT
#include "man_page.h"

#include "app.h"

#include <sstream>
#include <stdexcept>

namespace cidbox::cli {
namespace {

std::string bold(const std::string& s)
{
    return "\\fB" + troffText(s) + "\\fR";
}

std::string italic(const std::string& s)
{
    return "\\fI" + troffText(s) + "\\fR";
}

// "sim demo": the words after the command's name that choose cmd.
std::string commandWords(const CLI::App& cmd)
{
    const std::string path = pathOf(cmd);
    const size_t space = path.find(' ');
    return space == std::string::npos ? std::string() : path.substr(space + 1);
}

// "\fB\-\-count\fR \fIN\fR", or "\fB\-\-json\fR" for a flag.
std::string optionUsage(const CLI::Option& o)
{
    std::string s = bold(o.get_name(false, false));
    if (o.get_expected_min() > 0)
        s += " " + italic(o.get_type_name());
    return s;
}

// "\fIFILE\fR...", or "\fILINE\fR".
std::string positionalUsage(const CLI::Option& o)
{
    return italic(o.get_name()) + (o.get_items_expected_max() > 1 ? "..." : "");
}

// The commands that do something (not those that only group others), in
// the order of their declaration.
void leaves(const CLI::App& cmd, std::vector<const CLI::App*>& out)
{
    for (const CLI::App* sub : subcommands(cmd)) {
        if (subcommands(*sub).empty())
            out.push_back(sub);
        else
            leaves(*sub, out);
    }
}

// One entry of an indented list: the tag line, then its text.
void entry(std::ostream& out, const std::string& tag, const std::string& text)
{
    out << ".TP\n" << tag << "\n" << troffText(asSentence(text)) << "\n";
}

void describe(std::ostream& out, const CLI::App& cmd)
{
    entry(out, troffUsage(cmd), cmd.get_description());
    if (const std::string notes = ownFooter(cmd); !notes.empty())
        out << ".IP\n" << troffText(notes) << "\n";
    const auto args = positionals(cmd);
    const auto opts = declaredOptions(cmd);
    if (args.empty() && opts.empty())
        return;
    out << ".RS\n";
    for (const CLI::Option* o : args)
        entry(out, positionalUsage(*o), o->get_description());
    for (const CLI::Option* o : opts)
        entry(out, optionUsage(*o), o->get_description());
    out << ".RE\n";
}

void describeAll(std::ostream& out, const CLI::App& cmd)
{
    for (const CLI::App* sub : subcommands(cmd)) {
        if (subcommands(*sub).empty()) {
            describe(out, *sub);
            continue;
        }
        // A group: what its commands have in common, then each of them.
        out << ".PP\n"
            << bold(commandWords(*sub)) << ": " << troffText(asSentence(sub->get_description()))
            << "\n";
        if (const std::string notes = ownFooter(*sub); !notes.empty())
            out << troffText(notes) << "\n";
        describeAll(out, *sub);
    }
}

void replace(std::string& text, const std::string& mark, const std::string& by)
{
    const size_t at = text.find(mark);
    if (at == std::string::npos)
        throw std::invalid_argument("the template of the manual page lacks " + mark);
    text.replace(at, mark.size(), by);
}

} // namespace

std::string troffText(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && (c == '.' || c == '\''))
            out += "\\&";
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        lineStart = c == '\n';
    }
    return out;
}

std::string troffUsage(const CLI::App& cmd)
{
    std::string s = bold(commandWords(cmd));
    for (const CLI::Option* o : declaredOptions(cmd))
        s += " [" + optionUsage(*o) + "]";
    for (const CLI::Option* o : positionals(cmd))
        s += " " + positionalUsage(*o);
    return s;
}

std::string synopsis(const CLI::App& app)
{
    std::vector<const CLI::App*> cmds;
    leaves(app, cmds);
    std::ostringstream out;
    for (const CLI::App* cmd : cmds)
        out << bold(app.get_name()) << " " << troffUsage(*cmd) << "\n.br\n";
    if (const CLI::Option* h = app.get_help_ptr())
        out << bold(app.get_name()) << " [" << italic("COMMAND") << "] "
            << bold(h->get_name(false, false)) << "\n.br\n";
    if (const CLI::Option* v = app.get_version_ptr())
        out << bold(app.get_name()) << " " << optionUsage(*v) << "\n";
    return out.str();
}

std::string commandList(const CLI::App& app)
{
    std::ostringstream out;
    // Left-aligned and unhyphenated: JSON examples, paths and URLs leave
    // lines that cannot be spread, and names that must not be split.
    out << ".ad l\n.nh\n";
    describeAll(out, app);
    if (const CLI::Option* h = app.get_help_ptr())
        entry(out, bold(h->get_name(false, false)), h->get_description());
    if (const CLI::Option* v = app.get_version_ptr())
        entry(out, optionUsage(*v), v->get_description());
    out << ".ad b\n.hy";
    return out.str();
}

std::string fillManPage(const std::string& templ, const CLI::App& app, const std::string& version)
{
    std::string page = templ;
    replace(page, "@VERSION@", version);
    std::string lines = synopsis(app);
    if (!lines.empty() && lines.back() == '\n')
        lines.pop_back();
    replace(page, "@SYNOPSIS@", lines);
    replace(page, "@COMMANDS@", commandList(app));
    return page;
}

} // namespace cidbox::cli
