// SPDX-License-Identifier: MIT
// Which LD_LIBRARY_PATH entries would let the loader take the box library
// from the current directory.
#include "library_search_path.h"

#include <gtest/gtest.h>

namespace lineview {
namespace {

// Feeds splitSearchPath a table of LD_LIBRARY_PATH values and compares both halves of its answer:
// the folders kept and the entries dropped. Absolute folders and those starting with $ORIGIN or
// ${ORIGIN} stay; empty and relative ones go.
struct PathCase {
    const char* name;
    const char* value;
    // Joined with colons whatever the separator was: "/a;lib;/b" gives "/a:/b".
    std::string kept;
    // As written and in order, an empty entry as "": a lone ":" gives two.
    std::vector<std::string> dropped;
};

void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.name;
}

class SplitSearchPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(SplitSearchPath, KeepsOnlyFixedFolders)
{
    const PathCase& c = GetParam();
    const SearchPathEntries entries = splitSearchPath(c.value);
    EXPECT_EQ(entries.kept, c.kept);
    EXPECT_EQ(entries.dropped, c.dropped);
}

// $ORIGIN counts only as a whole name, so "$ORIGINAL/lib" is dropped as relative.
INSTANTIATE_TEST_SUITE_P(
    Values, SplitSearchPath,
    ::testing::Values(
        PathCase{"EmptyVariableIsIgnoredByTheLoader", "", "", {}},
        PathCase{"AbsoluteFoldersKeptInOrder", "/a/lib:/b", "/a/lib:/b", {}},
        PathCase{"LoneColonIsTwoEmptyEntries", ":", "", {"", ""}},
        PathCase{"LeadingColon", ":/a", "/a", {""}}, PathCase{"TrailingColon", "/a:", "/a", {""}},
        PathCase{"DoubleColonInside", "/a::/b", "/a:/b", {""}}, PathCase{"Dot", ".", "", {"."}},
        PathCase{"RelativeFolders", "lib:../lib:/c", "/c", {"lib", "../lib"}},
        PathCase{"SemicolonSeparates", "/a;lib;/b", "/a:/b", {"lib"}},
        PathCase{"OriginIsTheExecutablesFolder",
                 "$ORIGIN/../lib:${ORIGIN}",
                 "$ORIGIN/../lib:${ORIGIN}",
                 {}},
        PathCase{"OriginLookalikeIsRelative", "$ORIGINAL/lib:$LIB", "", {"$ORIGINAL/lib", "$LIB"}}),
    [](const ::testing::TestParamInfo<PathCase>& p) { return std::string(p.param.name); });

} // namespace
} // namespace lineview
