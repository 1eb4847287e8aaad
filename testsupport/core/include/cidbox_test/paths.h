// SPDX-License-Identifier: MIT
// Where the build put the things tests run.
#pragma once

#include <filesystem>
#include <string_view>

namespace cidbox::test {

std::filesystem::path binDir();         // build/bin: the programs and the cidbox command
std::filesystem::path realLibDir();     // build/lib: our libcidbox.so.1
std::filesystem::path realLibrary();    // build/lib/libcidbox.so.1: our driver itself
std::filesystem::path cidboxCommand();  // build/bin/cidbox
std::filesystem::path scriptedLibDir(); // build/testlib/scripted: the scripted stand-in
// build/testlib/without-<function>: the stand-in lacking one function, e.g. "BX_Free".
std::filesystem::path withoutLibDir(std::string_view function);
// build/bin/cidbox_linked_probe: bound to libcidbox.so.1 at load time.
std::filesystem::path linkedProbe();
// build/bin/cidbox_dlopen_probe: loads a libcidbox.so.1 with dlopen (dlopen_probe.h).
std::filesystem::path dlopenProbe();
std::filesystem::path sourceDir(); // top of the source tree
std::filesystem::path buildDir();  // top of the build tree

} // namespace cidbox::test
