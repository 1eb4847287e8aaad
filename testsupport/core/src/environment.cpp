// SPDX-License-Identifier: MIT
#include <cidbox_test/environment.h>

#include <cstdlib>
#include <cstring>

// Builds the variables of a child process in a map of its own, apart from the environment of the
// test. The setters change that map and return the object so that calls can be chained, and
// entries() turns it into NAME=value strings.
extern char** environ;

namespace cidbox::test {

Environment Environment::current()
{
    Environment env;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        // Only the first '=' splits: A=b=c gives the name A and the value b=c.
        if (eq)
            env.vars_[std::string(*e, static_cast<size_t>(eq - *e))] = std::string(eq + 1);
    }
    return env;
}

Environment& Environment::set(const std::string& name, const std::string& value)
{
    vars_[name] = value;
    return *this;
}

Environment& Environment::unset(const std::string& name)
{
    vars_.erase(name);
    return *this;
}

Environment& Environment::inherit(const std::string& name)
{
    // A name that the test itself lacks leaves the map as it was, with any value set earlier.
    if (const char* v = std::getenv(name.c_str()))
        vars_[name] = v;
    return *this;
}

Environment& Environment::apply(const EnvOverrides& overrides)
{
    for (const auto& [name, value] : overrides) {
        if (value)
            vars_[name] = *value;
        else
            vars_.erase(name);
    }
    return *this;
}

std::optional<std::string> Environment::get(const std::string& name) const
{
    auto it = vars_.find(name);
    if (it == vars_.end())
        return std::nullopt;
    return it->second;
}

std::vector<std::string> Environment::entries() const
{
    std::vector<std::string> out;
    out.reserve(vars_.size());
    for (const auto& [k, v] : vars_) {
        std::string entry = k + "=";
        entry += v;
        out.push_back(std::move(entry));
    }
    return out;
}

} // namespace cidbox::test
