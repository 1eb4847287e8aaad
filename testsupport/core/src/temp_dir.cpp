// SPDX-License-Identifier: MIT
#include <cidbox_test/errno_text.h>
#include <cidbox_test/temp_dir.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cidbox::test {

namespace {

// Creates private temporary folders that vanish with their owner, and reads, writes and extends
// files. A TempDir with an empty path_ owns nothing, which is how a move hands the folder over.
// Failures to create or write throw through fail(), which reads errno and so must run before
// another call changes it; errors while removing are dropped, and a file that cannot be opened
// reads as empty text.
[[noreturn]] void fail(const std::string& what, const std::filesystem::path& p)
{
    throw std::runtime_error(what + " " + p.string() + ": " + errnoText(errno));
}

// A test may leave folders without read, write or search permission: give
// them back to the owner before removing, top down.
void makeRemovable(const std::filesystem::path& dir)
{
    ::chmod(dir.c_str(), 0700);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_directory(ec) && !entry.is_symlink(ec))
            makeRemovable(entry.path());
}

void removeTree(const std::filesystem::path& dir)
{
    std::error_code ec;
    // Permissions are touched only when a plain removal has failed. The error of the second try is
    // ignored because destructors and noexcept moves end up here.
    if (std::filesystem::remove_all(dir, ec) != static_cast<std::uintmax_t>(-1) && !ec)
        return;
    makeRemovable(dir);
    std::filesystem::remove_all(dir, ec);
}

} // namespace

// Socket paths (X, D-Bus) must stay below 108 bytes: keep the base short.
std::filesystem::path tempBase()
{
    const char* t = std::getenv("TMPDIR");
    // A relative TMPDIR or one of 40 characters or more is passed over for /tmp.
    if (t && t[0] == '/' && std::strlen(t) < 40)
        return t;
    return "/tmp";
}

TempDir::TempDir(std::string_view prefix)
{
    // mkdtemp replaces the six X in place, so the string must be writable and holds the real name
    // afterwards.
    std::string pattern = (tempBase() / ("cidbox-" + std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        fail("cannot create temporary folder", pattern);
    path_ = pattern;
    ::chmod(path_.c_str(), 0700);
}

TempDir::~TempDir()
{
    if (!path_.empty())
        removeTree(path_);
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_))
{
    other.path_.clear();
}

TempDir& TempDir::operator=(TempDir&& other) noexcept
{
    // Without this test, assigning an object to itself would delete the folder it still uses.
    if (this != &other) {
        if (!path_.empty())
            removeTree(path_);
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

std::filesystem::path TempDir::makeDir(std::string_view name, unsigned mode) const
{
    auto p = path_ / name;
    // A folder that already exists is accepted and gets the mode too. The mode is set by chmod
    // because the umask would cut down the one given to mkdir.
    if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST)
        fail("cannot create folder", p);
    ::chmod(p.c_str(), static_cast<mode_t>(mode));
    return p;
}

std::filesystem::path TempDir::write(std::string_view name, std::string_view text) const
{
    auto p = file(name);
    writeFile(p, text);
    return p;
}

std::filesystem::path TempDir::append(std::string_view name, std::string_view text) const
{
    auto p = file(name);
    appendFile(p, text);
    return p;
}

std::string TempDir::read(std::string_view name) const
{
    return readFile(file(name));
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::filesystem::path& path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out)
        fail("cannot write", path);
}

void appendFile(const std::filesystem::path& path, std::string_view text)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        fail("cannot open", path);
    // One write with O_APPEND puts the text at the current end of the file; a short write counts
    // as a failure.
    ssize_t n = ::write(fd, text.data(), text.size());
    // close() may change errno, which fail() needs for its message.
    int saved = errno;
    ::close(fd);
    errno = saved;
    if (n != static_cast<ssize_t>(text.size()))
        fail("cannot append to", path);
}

} // namespace cidbox::test
