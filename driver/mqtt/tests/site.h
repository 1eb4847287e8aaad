// SPDX-License-Identifier: MIT
// One "machine" of a network test: a private runtime, config and home
// folder (so its own simulated box and its own programs), the real
// libcidbox.so.1, and the programs started in it.
#pragma once

#include <cidbox_test/paths.h>
#include <cidbox_test/process.h>
#include <cidbox_test/program_env.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace cidbox::mqtt::testkit {

class Site {
public:
    Site() { env.useLibDir(cidbox::test::realLibDir()); }

    // `cidbox ARGS...`, waited for; its exit status.
    cidbox::test::ExitStatus run(std::vector<std::string> args, std::string* err = nullptr) const;
    cidbox::test::Process start(std::vector<std::string> args) const;
    // The test reader cidbox_mqtt_follow with CIDBOX_DEVICE=device.
    cidbox::test::Process follow(const std::string& device, bool withTime = false);

    cidbox::test::ProgramEnv env;
};

// The calls a follower printed ("LINE NUMBER" lines), per line in order.
std::map<int, std::vector<std::string>> callsOf(const std::string& followerOutput);
// The calls `cidbox sim demo` printed ("TIME line L NUMBER"), per line.
std::map<int, std::vector<std::string>> callsOfDemo(const std::string& demoOutput);
size_t total(const std::map<int, std::vector<std::string>>& calls);

} // namespace cidbox::mqtt::testkit
