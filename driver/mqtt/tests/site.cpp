// SPDX-License-Identifier: MIT
#include "site.h"

#include <sstream>

namespace cidbox::mqtt::testkit {

using namespace std::chrono_literals;

// Starts programs in one shared environment and turns the text they print into call numbers
// grouped by line. run waits for what start launches, while follow hands back a process still
// running. Both parsers skip text that does not fit their format and keep each line's calls in
// printed order.
cidbox::test::ExitStatus Site::run(std::vector<std::string> args, std::string* err) const
{
    cidbox::test::Process p = start(std::move(args));
    auto s = p.waitExit(60s);
    if (err != nullptr)
        *err = p.stderrText();
    return s ? *s : cidbox::test::ExitStatus{};
}

cidbox::test::Process Site::start(std::vector<std::string> args) const
{
    return env.start(cidbox::test::cidboxCommand(), std::move(args));
}

cidbox::test::Process Site::follow(const std::string& device, bool withTime)
{
    // This changes env itself, so later run and start calls on the same Site use the changed
    // environment too.
    env.set("CIDBOX_DEVICE", device);
    std::vector<std::string> args = {cidbox::test::realLibrary().string()};
    if (withTime)
        args.push_back("--time");
    return env.start(cidbox::test::binDir() / "cidbox_mqtt_follow", args);
}

std::map<int, std::vector<std::string>> callsOf(const std::string& followerOutput)
{
    std::map<int, std::vector<std::string>> out;
    std::istringstream in(followerOutput);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first, number;
        // "2 13800138000" is filed under 2. The digit test makes sure std::stoi below has a number
        // to read.
        if (!(words >> first >> number) || first.empty() || first[0] < '0' || first[0] > '9')
            continue;
        out[std::stoi(first)].push_back(number);
    }
    return out;
}

std::map<int, std::vector<std::string>> callsOfDemo(const std::string& demoOutput)
{
    std::map<int, std::vector<std::string>> out;
    std::istringstream in(demoOutput);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find(" line ");
        if (at == std::string::npos)
            continue;
        std::istringstream words(line.substr(at + 6));
        int l = -1;
        std::string number;
        if (words >> l >> number)
            out[l].push_back(number);
    }
    return out;
}

size_t total(const std::map<int, std::vector<std::string>>& calls)
{
    size_t n = 0;
    for (const auto& [line, numbers] : calls)
        n += numbers.size();
    return n;
}

} // namespace cidbox::mqtt::testkit
