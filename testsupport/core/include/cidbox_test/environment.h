// SPDX-License-Identifier: MIT
// A set of environment variables for a child process.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cidbox::test {

// Changes to an environment in order: name -> value, or name -> nothing to
// remove the variable.
using EnvOverrides = std::vector<std::pair<std::string, std::optional<std::string>>>;

class Environment {
public:
    Environment() = default;      // empty
    static Environment current(); // a copy of this process's environment

    Environment& set(const std::string& name, const std::string& value);
    Environment& unset(const std::string& name);
    // Copies `name` from this process's environment if it is set there.
    Environment& inherit(const std::string& name);
    Environment& apply(const EnvOverrides& overrides);

    std::optional<std::string> get(const std::string& name) const;
    bool has(const std::string& name) const { return vars_.count(name) != 0; }
    const std::map<std::string, std::string>& vars() const { return vars_; }
    std::vector<std::string> entries() const; // NAME=VALUE

private:
    std::map<std::string, std::string> vars_;
};

} // namespace cidbox::test
