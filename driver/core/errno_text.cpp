// SPDX-License-Identifier: MIT
#include "core/errno_text.h"

#include <cstring>

namespace cidbox {

std::string errnoText(int err)
{
    char buf[256];
    // The GNU strerror_r: it returns the text, in buf or a static string.
    return ::strerror_r(err, buf, sizeof buf);
}

} // namespace cidbox
