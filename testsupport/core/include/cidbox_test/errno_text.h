// SPDX-License-Identifier: MIT
// The text of an errno value, safe on any thread (strerror shares one buffer).
#pragma once

#include <cstring>
#include <string>

namespace cidbox::test {

inline std::string errnoText(int err)
{
    char buf[256];
    return ::strerror_r(err, buf, sizeof buf); // the GNU form: returns the text
}

} // namespace cidbox::test
