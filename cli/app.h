// SPDX-License-Identifier: MIT
// The cidbox command, declared once with CLI11: its subcommands, their
// arguments, options and texts. The parser, every --help and the manual page
// all come from this one declaration (man_page.h makes the page).
//
// A subcommand is one add...Command function in its own file: it declares the
// subcommand under the given parent and, through Action, says what runs when
// the subcommand is chosen. makeApp lists those functions.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cidbox::cli {

// What the chosen subcommand does once the whole command line is read; it
// returns the exit status and throws UsageError for bad input.
using Action = std::function<int()>;

// A subcommand's declaration sets the action in its callback, e.g.
//   cmd->callback(then(action, [o] { return monitor(*o); }));
std::function<void()> then(Action& action, Action what);

// The subcommands of the command, each declared in its own file.
void addSimCommands(CLI::App& app, Action& action);
void addMonitorCommand(CLI::App& app, Action& action);
void addStatusCommand(CLI::App& app, Action& action);
void addDecodeCommand(CLI::App& app, Action& action);
void addPublishCommand(CLI::App& app, Action& action);

// The whole command, with its formatter and the common settings.
std::unique_ptr<CLI::App> makeApp(Action& action);

// What a command declares: its options (without --help and --version), its
// positional arguments and the commands below it, in their order.
std::vector<const CLI::Option*> declaredOptions(const CLI::App& cmd);
std::vector<const CLI::Option*> positionals(const CLI::App& cmd);
std::vector<const CLI::App*> subcommands(const CLI::App& cmd);

// "Stop after N calls." for a description "stop after N calls".
std::string asSentence(std::string s);

// "cidbox sim demo [--interval SECONDS] [--count N]": a command's usage, as
// --help, the error messages and the manual page show it.
std::string usageOf(const CLI::App& cmd);
// The notes a command's help ends with (not those it inherits).
std::string ownFooter(const CLI::App& cmd);
// "cidbox sim demo": the words that choose the command.
std::string pathOf(const CLI::App& cmd);

// Parses argv and runs the chosen subcommand: 0 done, 1 the box could not do
// it, 2 bad input (one line on standard error).
int runCommandLine(int argc, const char* const* argv);

} // namespace cidbox::cli
