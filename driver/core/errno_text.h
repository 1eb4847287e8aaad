// SPDX-License-Identifier: MIT
// The text of an errno value, safe on any thread: the library's reader
// threads report failures too, and strerror shares one buffer among them.
#pragma once

#include <string>

namespace cidbox {

// "No such file or directory" for ENOENT.
std::string errnoText(int err);

} // namespace cidbox
