// SPDX-License-Identifier: MIT
#include "app.h"

#include "args.h"

#include "core/diag.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#ifndef CIDBOX_VERSION
#error "CIDBOX_VERSION must name the project version"
#endif

namespace cidbox::cli {

std::vector<const CLI::Option*> declaredOptions(const CLI::App& cmd)
{
    return cmd.get_options([&cmd](const CLI::Option* o) {
        return o->nonpositional() && o != cmd.get_help_ptr() && o != cmd.get_version_ptr();
    });
}

std::vector<const CLI::Option*> positionals(const CLI::App& cmd)
{
    return cmd.get_options([](const CLI::Option* o) { return o->get_positional(); });
}

std::vector<const CLI::App*> subcommands(const CLI::App& cmd)
{
    return cmd.get_subcommands([](const CLI::App*) { return true; });
}

std::string asSentence(std::string s)
{
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z')
        s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s + (s.empty() || s.back() == '.' ? "" : ".");
}

// A subcommand inherits its parent's notes; only its own count.
std::string ownFooter(const CLI::App& cmd)
{
    const std::string notes = cmd.get_footer();
    const CLI::App* parent = cmd.get_parent();
    return parent != nullptr && parent->get_footer() == notes ? std::string() : notes;
}

namespace {

// "--count N", or "--json" for a flag.
std::string optionUsage(const CLI::Option& o)
{
    std::string s = o.get_name(false, false);
    if (o.get_expected_min() > 0)
        s += " " + o.get_type_name();
    return s;
}

// "LINE", or "FILE..." for one that takes several.
std::string positionalUsage(const CLI::Option& o)
{
    return o.get_name() + (o.get_items_expected_max() > 1 ? "..." : "");
}

// What follows the command's name in its usage: "[--count N] LINE NUMBER".
std::string usageTail(const CLI::App& cmd)
{
    std::string s;
    for (const CLI::Option* o : declaredOptions(cmd))
        s += " [" + optionUsage(*o) + "]";
    for (const CLI::Option* o : positionals(cmd))
        s += " " + positionalUsage(*o);
    if (!subcommands(cmd).empty())
        s += " COMMAND";
    return s;
}

void wrap(std::ostream& out, const std::string& left, const std::string& text)
{
    constexpr size_t kColumn = 24;
    out << "  " << left;
    if (left.size() + 2 >= kColumn)
        out << "\n" << std::string(kColumn, ' ');
    else
        out << std::string(kColumn - 2 - left.size(), ' ');
    for (char c : text)
        out << c << (c == '\n' ? std::string(kColumn, ' ') : "");
    out << "\n";
}

// Every --help: the usage first, then what the command does, its
// commands, arguments and options, and its notes.
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override
    {
        const CLI::App& cmd = *app;
        std::ostringstream out;
        out << "Usage: " << usageOf(cmd) << "\n" << asSentence(cmd.get_description()) << "\n";
        const auto subs = subcommands(cmd);
        if (!subs.empty()) {
            out << "\nCommands:\n";
            listCommands(out, cmd, "");
        }
        const auto args = positionals(cmd);
        const auto opts = declaredOptions(cmd);
        if (!args.empty() || !opts.empty() || cmd.get_version_ptr() != nullptr)
            out << "\n";
        for (const CLI::Option* o : args)
            wrap(out, positionalUsage(*o), o->get_description());
        for (const CLI::Option* o : opts)
            wrap(out, optionUsage(*o), o->get_description());
        if (const CLI::Option* v = cmd.get_version_ptr())
            wrap(out, optionUsage(*v), v->get_description());
        if (const std::string notes = ownFooter(cmd); !notes.empty())
            out << "\n" << notes << "\n";
        return out.str();
    }

private:
    // Every command below this one with its usage, by its words from here.
    static void listCommands(std::ostream& out, const CLI::App& cmd, const std::string& prefix)
    {
        for (const CLI::App* sub : subcommands(cmd)) {
            const std::string words = prefix + sub->get_name();
            if (subcommands(*sub).empty())
                wrap(out, words + usageTail(*sub), sub->get_description());
            else
                listCommands(out, *sub, words + " ");
        }
    }
};

// The deepest command the command line chose.
const CLI::App& chosen(const CLI::App& app)
{
    const CLI::App* cmd = &app;
    for (;;) {
        const auto picked = cmd->get_subcommands();
        if (picked.empty())
            return *cmd;
        cmd = picked.front();
    }
}

// Words no command took: one line saying what is wrong with the chosen one.
// WORDS is the command line as parsed.
void refuseLeftovers(const CLI::App& app, const std::vector<std::string>& words)
{
    const CLI::App& cmd = chosen(app);
    std::vector<std::string> rest = app.remaining(true);
    // CLI11 keeps the "--" that ends the options among them.
    rest.erase(std::remove(rest.begin(), rest.end(), "--"), rest.end());
    if (rest.empty())
        return;
    const std::string& first = rest.front();
    // After a "--" a word is an argument, whatever it looks like.
    const auto end = std::find(words.begin(), words.end(), "--");
    const bool afterEnd = end != words.end() && std::find(end, words.end(), first) != words.end();
    if (!subcommands(cmd).empty()) {
        const std::string path = pathOf(cmd);
        const std::string within = path.size() > 7 ? path.substr(7) + " " : "";
        throw UsageError("unknown command \"" + within + first + "\" (see " + path + " --help)");
    }
    if (!afterEnd && !first.empty() && first[0] == '-')
        throw UsageError("unknown argument \"" + first + "\"; usage: " + usageOf(cmd));
    throw UsageError("unknown argument \"" + first +
                     "\" (too many arguments); usage: " + usageOf(cmd));
}

// A help word (help, -h, --help) after the first argument of a command that
// takes arguments is one of them, not a call for help: "sim call 0 help"
// names a number, a bad one, and "sim lines 4 --help" has one argument too
// many. The command's arguments go after a "--" (its options before it),
// which makes CLI11 take them all as arguments: a "--" among the arguments
// does not, once the command's last argument is filled.
void helpWordsAsValues(const CLI::App& app, std::vector<std::string>& args)
{
    const CLI::App* cmd = &app;
    size_t start = 0; // the first word after the chosen command's name
    bool positional = false;
    bool helpAsValue = false;
    std::vector<std::string> options;
    std::vector<std::string> values;
    size_t i = 0;
    for (; i < args.size() && args[i] != "--"; ++i) {
        const std::string& a = args[i];
        const bool helpWord = a == "help" || a == "-h" || a == "--help";
        if (!positional && !helpWord) {
            const auto subs = subcommands(*cmd);
            const auto sub = std::find_if(subs.begin(), subs.end(),
                                          [&a](const CLI::App* c) { return c->get_name() == a; });
            if (sub != subs.end()) {
                cmd = *sub;
                start = i + 1;
                options.clear();
                continue;
            }
        }
        if (helpWord && positional) {
            values.push_back(a);
            helpAsValue = true;
            continue;
        }
        if (helpWord) {
            options.push_back(a);
            continue;
        }
        if (a.size() > 1 && a[0] == '-') {
            options.push_back(a);
            const CLI::Option* o = cmd->get_option_no_throw(a.substr(0, a.find('=')));
            if (o != nullptr && o->get_expected_min() > 0 && a.find('=') == std::string::npos &&
                i + 1 < args.size())
                options.push_back(args[++i]); // its value
            continue;
        }
        positional = !positionals(*cmd).empty();
        (positional ? values : options).push_back(a);
    }
    if (!helpAsValue)
        return;
    values.insert(values.end(),
                  args.begin() + static_cast<std::ptrdiff_t>(std::min(i + 1, args.size())),
                  args.end());
    args.resize(start);
    args.insert(args.end(), options.begin(), options.end());
    args.emplace_back("--");
    args.insert(args.end(), values.begin(), values.end());
}

// "help" as a word means --help, except as the value of an option or after "--".
void helpWords(const CLI::App& app, std::vector<std::string>& args)
{
    std::vector<std::string> takesValue;
    std::vector<const CLI::App*> todo = {&app};
    while (!todo.empty()) {
        const CLI::App* cmd = todo.back();
        todo.pop_back();
        for (const CLI::Option* o : declaredOptions(*cmd))
            if (o->get_expected_min() > 0)
                for (const std::string& n : o->get_lnames())
                    takesValue.push_back("--" + n);
        for (const CLI::App* sub : subcommands(*cmd))
            todo.push_back(sub);
    }
    for (size_t i = 0; i < args.size() && args[i] != "--"; ++i)
        if (args[i] == "help" && (i == 0 || std::find(takesValue.begin(), takesValue.end(),
                                                      args[i - 1]) == takesValue.end()))
            args[i] = "--help";
}

// "--count: 1 required TEXT missing" names the option before its colon.
std::string optionNamed(const std::string& message)
{
    const size_t colon = message.find(':');
    return colon == std::string::npos ? message : message.substr(0, colon);
}

} // namespace

std::function<void()> then(Action& action, Action what)
{
    return [&action, what = std::move(what)] { action = what; };
}

std::string pathOf(const CLI::App& cmd)
{
    std::string words = cmd.get_name();
    for (const CLI::App* p = cmd.get_parent(); p != nullptr; p = p->get_parent())
        words.insert(0, p->get_name() + " ");
    return words;
}

std::string usageOf(const CLI::App& cmd)
{
    return pathOf(cmd) + usageTail(cmd);
}

std::unique_ptr<CLI::App> makeApp(Action& action)
{
    auto app = std::make_unique<CLI::App>("the caller-ID box kit's command", "cidbox");
    app->formatter(std::make_shared<HelpFormatter>());
    app->set_help_flag("-h,--help",
                       "prints the usage of cidbox or of the command before it, and exits");
    app->set_version_flag("--version", "cidbox " CIDBOX_VERSION, "prints the version and exits");
    // Inherited by every subcommand declared below.
    app->allow_extras();
    app->require_subcommand(0, 1);
    app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app->footer(
        "The library reads the device setting from CIDBOX_DEVICE, else from the file\n"
        "$XDG_CONFIG_HOME/cidbox/device (default ~/.config/cidbox/device), else uses sim.\n"
        "Values: sim, modem:PATH[,PATH...], audio:SOURCE[;SOURCE...] where a SOURCE is an\n"
        "ALSA capture device (default, hw:1,0, plughw:CARD=Device,DEV=0) or file:PATH;\n"
        "sources are separated by ';' (ALSA names hold commas); or\n"
        "mqtt://HOST[:PORT]/PREFIX/NAME, a box that cidbox publish puts on an MQTT broker.\n"
        "Use COMMAND --help for details.");

    addSimCommands(*app, action);
    addMonitorCommand(*app, action);
    addStatusCommand(*app, action);
    addDecodeCommand(*app, action);
    addPublishCommand(*app, action);
    return app;
}

int runCommandLine(int argc, const char* const* argv)
{
    Action action;
    auto app = makeApp(action);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(app->help().c_str(), stderr);
        return kExitUsage;
    }
    helpWordsAsValues(*app, args);
    helpWords(*app, args);
    const std::vector<std::string> words = args;
    std::reverse(args.begin(), args.end()); // CLI11 takes them last first
    try {
        try {
            app->parse(args);
        } catch (const CLI::RequiredError&) {
            refuseLeftovers(*app, words);
            throw UsageError("missing arguments; usage: " + usageOf(chosen(*app)));
        } catch (const CLI::ArgumentMismatch& e) {
            throw UsageError("option " + optionNamed(e.what()) + " needs a value");
        }
        refuseLeftovers(*app, words);
        const CLI::App& cmd = chosen(*app);
        if (!action)
            throw UsageError("missing command; usage: " + usageOf(cmd) + " (see " + pathOf(cmd) +
                             " --help)");
        return action();
    } catch (const CLI::CallForHelp&) {
        std::fputs(app->help().c_str(), stdout);
        return kExitOk;
    } catch (const CLI::CallForVersion& e) {
        std::puts(e.what());
        return kExitOk;
    } catch (const CLI::ParseError& e) {
        reportAlways(e.what());
        return kExitUsage;
    } catch (const UsageError& e) {
        reportAlways(e.what());
        return kExitUsage;
    } catch (const std::exception& e) {
        reportAlways(e.what());
        return kExitFailed;
    }
}

} // namespace cidbox::cli
