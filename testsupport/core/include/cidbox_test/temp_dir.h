// SPDX-License-Identifier: MIT
// A private temporary folder (mode 0700) removed with everything in it at
// the end of its owner's life.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace cidbox::test {

// Where the tests' temporary folders go: $TMPDIR, or /tmp when that is
// unset, not absolute or too long for the socket paths (X, D-Bus) below it.
std::filesystem::path tempBase();

class TempDir {
public:
    // Created under tempBase(), named cidbox-<prefix>-XXXXXX. Removed at
    // the end even when a test left folders in it without permissions.
    explicit TempDir(std::string_view prefix = "test");
    ~TempDir();
    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path file(std::string_view name) const { return path_ / name; }
    // A sub-folder with `mode` (created if missing; the mode set exactly).
    std::filesystem::path makeDir(std::string_view name, unsigned mode = 0700) const;
    // Replaces the file's content; returns its path.
    std::filesystem::path write(std::string_view name, std::string_view text) const;
    // Appends with one write(2) on an O_APPEND descriptor, so a reader never
    // sees half of it; returns the file's path.
    std::filesystem::path append(std::string_view name, std::string_view text) const;
    // The file's content, or "" when it does not exist.
    std::string read(std::string_view name) const;

private:
    std::filesystem::path path_;
};

// Whole-file helpers used by the classes above.
std::string readFile(const std::filesystem::path& path); // "" if missing
void writeFile(const std::filesystem::path& path, std::string_view text);
void appendFile(const std::filesystem::path& path, std::string_view text);

} // namespace cidbox::test
