// SPDX-License-Identifier: MIT
#include <cidbox_test/dlopen_probe.h>
#include <cidbox_test/paths.h>

#include <utility>

namespace cidbox::test {

namespace {

// Drives a helper program that gets a library path as its argument and answers text commands over
// stdin and stdout. The stdin pipe is forced on because each command travels through it. A command
// gets back either one line or a list closed by a line "end". finish() closes stdin before it
// waits for the exit, and rest() takes the lines already written without waiting for more.
Process startProbe(const std::filesystem::path& library, const Environment& env,
                   ProcessOptions options)
{
    options.stdinPipe = true;
    return Process({dlopenProbe().string(), library.string()}, env, options);
}

} // namespace

DlopenProbe::DlopenProbe(const std::filesystem::path& library, const Environment& env,
                         ProcessOptions options)
    : process_(startProbe(library, env, std::move(options)))
{}

std::string DlopenProbe::ask(const std::string& command, std::chrono::milliseconds patience)
{
    process_.sendLine(command);
    return process_.readLine(patience).value_or("<no answer>");
}

std::vector<std::string> DlopenProbe::collect(const std::string& command,
                                              std::chrono::milliseconds patience)
{
    process_.sendLine(command);
    std::vector<std::string> lines;
    // The patience counts for each line anew; when it runs out, the marker added below tells a
    // cut-off list from a complete one.
    while (auto l = process_.readLine(patience)) {
        if (*l == "end")
            return lines;
        lines.push_back(*l);
    }
    lines.emplace_back("<no end>");
    return lines;
}

std::optional<ExitStatus> DlopenProbe::finish(std::chrono::milliseconds patience)
{
    process_.closeStdin();
    return process_.waitExit(patience);
}

std::vector<std::string> DlopenProbe::rest()
{
    std::vector<std::string> lines;
    while (auto l = process_.readLine(std::chrono::milliseconds(0)))
        lines.push_back(*std::move(l));
    return lines;
}

} // namespace cidbox::test
