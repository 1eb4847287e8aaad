#include "state_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cidbox {
namespace {

bool isAbsolute(const char* p) { return p != nullptr && p[0] == '/'; }

std::string octal(unsigned mode)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04o", mode & 07777u);
    return buf;
}

} // namespace

std::string stateDirPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (isAbsolute(runtime)) {
        struct stat st {};
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode))
            return std::string(runtime) + "/cidbox";
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string base = isAbsolute(tmp) ? tmp : "/tmp";
    return base + "/cidbox-" + std::to_string(::geteuid());
}

std::optional<StateDir> openStateDir(const Diag& diag, std::string* error)
{
    const std::string path = stateDirPath();
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = "cannot create the folder " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            *error = path + " is a symbolic link or not a folder; refusing to keep the simulated box there";
        else
            *error = "cannot open the folder " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *error = "cannot examine the folder " + path + ": " + std::strerror(errno);
        ::close(fd);
        return std::nullopt;
    }
    if (st.st_uid != ::geteuid()) {
        *error = path + " belongs to another user (uid " + std::to_string(st.st_uid) +
                 "); refusing to keep the simulated box there";
        ::close(fd);
        return std::nullopt;
    }
    if ((st.st_mode & 077) != 0) {
        if (::fchmod(fd, 0700) != 0) {
            *error = path + " is open to other users (mode " + octal(st.st_mode) +
                     ") and cannot be made private: " + std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        diag(path + " was open to other users (mode " + octal(st.st_mode) +
             "); it has been made private (0700)");
    }
    return StateDir{fd, path};
}

} // namespace cidbox
