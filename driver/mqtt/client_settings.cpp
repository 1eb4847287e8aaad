// SPDX-License-Identifier: MIT
#include "mqtt/client_settings.h"

#include "core/errno_text.h"
#include "core/unique_fd.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cidbox::mqtt {
namespace {

// Gathers a client's login and CA file from the environment, falling back to a credentials file
// for the login. A user name in the environment wins and the file is then not opened; otherwise
// the named or default file is opened, checked and split into two lines. The settings are filled
// in only after every check has passed, and a refusal travels back as text for the user.
constexpr size_t kMaxFile = 4096;

// An unset variable and an empty one look the same to the callers.
std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

std::string defaultCredentialsPath()
{
    const std::string config = env("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, so the path cannot depend on the working directory.
    if (!config.empty() && config[0] == '/')
        return config + "/cidbox/mqtt-credentials";
    return env("HOME") + "/.config/cidbox/mqtt-credentials";
}

// Dropping '\r' lets a file with CRLF line ends work. Blanks at the end go too, so a password
// cannot end in a space or tab.
std::string stripEnd(std::string s)
{
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}

// Reads the two-line file; false with *why when it cannot be used.
bool readCredentialsFile(const std::string& path, bool mustExist, ClientSettings& out,
                         std::string* why)
{
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps a FIFO
    // from blocking the open before the type check below.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) {
        // A missing default file is no error: the settings stay without a user name.
        if (!mustExist && errno == ENOENT)
            return true;
        *why = "the credentials file " + path + " cannot be read: " + errnoText(errno);
        return false;
    }
    struct stat st {};
    // Asks the open descriptor, not the path, so the file checked is the file read.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = "the credentials file " + path + " is not a regular file";
        return false;
    }
    // Any permission bit for group or others refuses the file: 0640 & 077 is 040, while 0600 gives
    // 0.
    if ((st.st_mode & 077) != 0 || st.st_uid != ::geteuid()) {
        *why = "the credentials file " + path +
               " may be read by others; make it yours alone (chmod 600 " + path + ")";
        return false;
    }
    std::string text;
    char buf[1024];
    ssize_t n;
    // Lets the text pass the limit by up to one buffer, so that the size check below can tell a
    // file that is too long from one of exactly 4096 bytes.
    while ((n = ::read(fd.get(), buf, sizeof buf)) > 0 && text.size() <= kMaxFile)
        text.append(buf, static_cast<size_t>(n));
    // "bob\r\npw\r\n" gives "bob" and "pw"; lines after the second are ignored.
    const size_t nl = text.find('\n');
    std::string user = stripEnd(text.substr(0, nl));
    std::string password = nl == std::string::npos ? std::string() : text.substr(nl + 1);
    if (const size_t nl2 = password.find('\n'); nl2 != std::string::npos)
        password.resize(nl2);
    password = stripEnd(password);
    if (text.size() > kMaxFile || user.empty() || nl == std::string::npos) {
        *why = "the credentials file " + path +
               " must hold the user name on its first line and the password on "
               "its second";
        return false;
    }
    out.username = std::move(user);
    out.password = std::move(password);
    out.credentialsFrom = "the file " + path;
    return true;
}

} // namespace

std::optional<ClientSettings> readClientSettings(std::string* why)
{
    ClientSettings s;
    s.caFile = env("CIDBOX_MQTT_CAFILE");
    const std::string user = env("CIDBOX_MQTT_USERNAME");
    if (!user.empty()) {
        s.username = user;
        s.password = env("CIDBOX_MQTT_PASSWORD");
        s.credentialsFrom = "the environment (CIDBOX_MQTT_USERNAME)";
        return s;
    }
    const std::string file = env("CIDBOX_MQTT_CREDENTIALS");
    std::string problem;
    // Only a file the user named must exist; the default one may be absent.
    if (!readCredentialsFile(file.empty() ? defaultCredentialsPath() : file, !file.empty(), s,
                             &problem)) {
        *why = problem;
        return std::nullopt;
    }
    return s;
}

} // namespace cidbox::mqtt
