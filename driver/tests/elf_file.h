// SPDX-License-Identifier: MIT
// Reads what the dynamic loader sees in an ELF file: its defined dynamic
// symbols and the string entries of its dynamic section.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace cidbox::test {

struct ElfInfo {
    bool ok = false;
    std::string error;
    std::set<std::string> definedDynamicSymbols; // global and weak, defined here
    std::vector<std::string> soname, runpath, rpath, needed;
};

ElfInfo readElf(const std::string& path);

} // namespace cidbox::test
