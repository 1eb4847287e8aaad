// SPDX-License-Identifier: MIT
#include <cidbox_test/paths.h>

#include <string>

// The build writes these in as compile definitions.
namespace cidbox::test {

// Turns the directories fixed at build time into the paths of the programs, libraries and sources
// that the tests use. Nothing here checks that a path exists.
std::filesystem::path binDir()
{
    return CIDBOX_TEST_BIN_DIR;
}
std::filesystem::path realLibDir()
{
    return CIDBOX_TEST_REAL_LIB_DIR;
}
std::filesystem::path realLibrary()
{
    return realLibDir() / "libcidbox.so.1";
}
std::filesystem::path cidboxCommand()
{
    return binDir() / "cidbox";
}
std::filesystem::path scriptedLibDir()
{
    return CIDBOX_TEST_TESTLIB_DIR "/scripted";
}
// The name is appended unchanged: foo gives the folder without-foo. The copy is needed to join a
// string_view to a literal.
std::filesystem::path withoutLibDir(std::string_view function)
{
    return std::filesystem::path(CIDBOX_TEST_TESTLIB_DIR) / ("without-" + std::string(function));
}
std::filesystem::path linkedProbe()
{
    return binDir() / "cidbox_linked_probe";
}
std::filesystem::path dlopenProbe()
{
    return binDir() / "cidbox_dlopen_probe";
}
std::filesystem::path sourceDir()
{
    return CIDBOX_TEST_SOURCE_DIR;
}
std::filesystem::path buildDir()
{
    return CIDBOX_TEST_BUILD_DIR;
}

} // namespace cidbox::test
