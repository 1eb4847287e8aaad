// SPDX-License-Identifier: MIT
// The manual page cidbox(1) made from the command's declaration (app.h): its
// synopsis and the list of commands and options come from the same CLI11 App
// as the parser and every --help. The prose around them (description,
// device settings, files, examples) is a hand-written template.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace cidbox::cli {

// Text as troff prints it literally: backslashes and minus signs escaped, a
// line that would start with a request (. or ') protected.
std::string troffText(const std::string& text);

// "\fBsim demo\fR [\fB\-\-count\fR \fIN\fR]": a command's usage without
// "cidbox", with its words bold and the values it takes in italics.
std::string troffUsage(const CLI::App& cmd);

// The SYNOPSIS lines: every command's usage, then help and version.
std::string synopsis(const CLI::App& app);

// The COMMANDS section's body: each command with its usage, what it does,
// its notes and its arguments and options.
std::string commandList(const CLI::App& app);

// The template with @VERSION@, @SYNOPSIS@ and @COMMANDS@ filled in. Throws
// std::invalid_argument when the template lacks one of them.
std::string fillManPage(const std::string& templ, const CLI::App& app, const std::string& version);

} // namespace cidbox::cli
