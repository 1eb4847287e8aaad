// SPDX-License-Identifier: MIT
// libcidbox.so.1 as the dynamic loader sees it: its name, exactly the five
// operations, and programs that find it through RUNPATH (which
// LD_LIBRARY_PATH overrides) rather than RPATH.
#include "box_fixture.h"
#include "elf_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dlfcn.h>

using namespace cidbox::test;

namespace {

TEST(LibraryFile, ExportsExactlyTheFiveOperations)
{
    const ElfInfo elf = readElf(kLibPath);
    ASSERT_TRUE(elf.ok) << elf.error;
    EXPECT_EQ(elf.definedDynamicSymbols,
              (std::set<std::string>{"BX_Init", "BX_SetType", "BX_GetCount", "BX_ReceiveCID",
                                     "BX_Free"}));
}

TEST(LibraryFile, IsNamedLibcidboxSo1)
{
    const ElfInfo elf = readElf(kLibPath);
    ASSERT_TRUE(elf.ok) << elf.error;
    EXPECT_EQ(elf.soname, std::vector<std::string>{"libcidbox.so.1"});
    EXPECT_EQ(kLibPath.substr(kLibPath.rfind('/') + 1), "libcidbox.so.1");
    EXPECT_NE(kLibPath.find("/lib/libcidbox.so.1"), std::string::npos) << kLibPath;
}

TEST(LibraryFile, LoadsAndBindsEveryOperationByName)
{
    void* lib = ::dlopen(kLibPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    for (const char* name : {"BX_Init", "BX_SetType", "BX_GetCount", "BX_ReceiveCID", "BX_Free"})
        EXPECT_NE(::dlsym(lib, name), nullptr) << name;
    EXPECT_EQ(::dlsym(lib, "BX_GetSN"), nullptr);
    ::dlclose(lib);
}

struct ProgramCase {
    const char* name;
    std::string path;
};

class LinkedProgram : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(LinkedProgram, FindsTheLibraryThroughRunpath)
{
    const ElfInfo elf = readElf(GetParam().path);
    ASSERT_TRUE(elf.ok) << elf.error;
    EXPECT_NE(std::find(elf.needed.begin(), elf.needed.end(), "libcidbox.so.1"), elf.needed.end());
    EXPECT_TRUE(elf.rpath.empty());
    // No empty entry either: the loader would search the current folder.
    EXPECT_EQ(elf.runpath, std::vector<std::string>{"$ORIGIN/../lib"});
}

INSTANTIATE_TEST_SUITE_P(Programs, LinkedProgram,
                         ::testing::Values(ProgramCase{"CidboxCommand", kCliPath},
                                           ProgramCase{"LinkedTestProgram", linkedProbe()}),
                         [](const auto& p) { return std::string(p.param.name); });

// What RUNPATH is for: LD_LIBRARY_PATH puts another library of the same
// name in the driver's place.
TEST(LinkedProgramLoader, TakesALibraryFromLdLibraryPathFirst)
{
    BoxEnv box; // the copy opens a simulated box of its own
    const std::string dir = box.tree.makeDir("other");
    const std::string lib = dir + "/libcidbox.so.1";
    writeFile(lib, readFile(kLibPath));
    auto r = run({linkedProbe()}, box.env({{"LD_LIBRARY_PATH", dir}}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "started\nlibrary " + lib + "\ncount 4\n");
    auto plain = run({linkedProbe()}, box.env({{"LD_LIBRARY_PATH", std::nullopt}}));
    EXPECT_NE(plain.out.find("/lib/libcidbox.so.1\n"), std::string::npos) << plain.out;
    EXPECT_EQ(plain.out.find(dir), std::string::npos);
}

} // namespace
