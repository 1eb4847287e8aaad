// SPDX-License-Identifier: MIT
// The status files the backends leave for `cidbox status`: this process's
// own file written whole and removed, and the files of other processes
// read back: only those of one kind, only those whose text reads, and only
// those whose writer still runs (the file of one that ended is removed).
#include "core/status_files.h"

#include <cidbox_test/temp_dir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace cidbox {
namespace {

namespace fs = std::filesystem;

// Far above any pid_max: no process has it.
constexpr long kEndedPid = 1L << 30;

// A status text of this test: "test-status PID VALUE".
bool parseTestStatus(const std::string& text, long& pid, std::string& value)
{
    const std::string magic = "test-status ";
    if (!text.starts_with(magic))
        return false;
    const std::size_t space = text.find(' ', magic.size());
    if (space == std::string::npos)
        return false;
    try {
        pid = std::stol(text.substr(magic.size(), space - magic.size()));
    } catch (const std::exception&) {
        return false;
    }
    value = text.substr(space + 1);
    return true;
}

std::string statusText(long pid, const std::string& value)
{
    return "test-status " + std::to_string(pid) + " " + value;
}

TEST(StatusFiles, OwnFileIsWrittenWholeAndRemoved)
{
    test::TempDir dir("status");
    const StatusFile file(dir.path().string(), "modem");
    const fs::path path = dir.file("modem-" + std::to_string(::getpid()) + ".status");
    file.write(statusText(::getpid(), "first"));
    file.write(statusText(::getpid(), "second"));
    EXPECT_EQ(dir.read(path.filename().string()), statusText(::getpid(), "second"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Nothing but the file itself: no temporary file left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    file.remove();
    EXPECT_FALSE(fs::exists(path));
    file.remove(); // twice is harmless
}

TEST(StatusFiles, NoFolderWritesNothingAndReadsNothing)
{
    const StatusFile file("", "modem");
    file.write("anything");
    file.remove();
    EXPECT_TRUE((liveStatuses<std::string>("", "modem", 4096, parseTestStatus).empty()));
}

struct PlantedFile {
    std::string name;
    std::string text;
    bool keptAfterRead; // still there after the read
};

TEST(StatusFiles, OnlyLiveWritersOfTheKindAreRead)
{
    test::TempDir dir("status");
    const long self = ::getpid();
    const std::string own = std::to_string(self);
    const std::vector<PlantedFile> files = {
        {"modem-" + own + ".status", statusText(self, "live"), true},
        {"modem-1073741824.status", statusText(kEndedPid, "ended"), false},
        {"modem-7.status", "not a status text", true},
        {"audio-" + own + ".status", statusText(self, "other kind"), true},
        {"modem-" + own + ".status.XXXXXX", statusText(self, "half written"), true},
        {"modems-" + own + ".status", statusText(self, "longer kind"), true},
    };
    for (const PlantedFile& f : files)
        dir.write(f.name, f.text);

    const auto seen =
        liveStatuses<std::string>(dir.path().string(), "modem", 4096, parseTestStatus);
    // Only the live writer's file of this kind.
    EXPECT_EQ(seen, (std::vector<std::pair<long, std::string>>{{self, "live"}}));
    for (const PlantedFile& f : files)
        EXPECT_EQ(fs::exists(dir.file(f.name)), f.keptAfterRead) << f.name;
}

TEST(StatusFiles, AFolderThatCannotBeReadGivesNothing)
{
    test::TempDir dir("status");
    EXPECT_TRUE((
        liveStatuses<std::string>((dir.path() / "missing").string(), "modem", 4096, parseTestStatus)
            .empty()));
}

} // namespace
} // namespace cidbox
