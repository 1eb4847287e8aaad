// SPDX-License-Identifier: MIT
#include "device_setting.h"

#include "core/errno_text.h"
#include "core/unique_fd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cidbox {
namespace {

// Finds the device setting and parses it into a DeviceSetting. readDeviceSetting takes
// CIDBOX_DEVICE first, then the file from deviceFilePath, and falls back to the simulated box when
// neither holds a setting. Both texts are trimmed and go through parseDeviceSetting, which picks
// the form by its prefix. Problems are returned as an Invalid setting with the reason and the
// source, so callers must check the kind before using the other fields.
constexpr size_t kMaxModems = 16;      // the largest box has 16 lines
constexpr size_t kMaxFileBytes = 4096; // a setting is one short line

// The result is a view into the caller's text, so that text must outlive it.
std::string_view trim(std::string_view s)
{
    const char* ws = " \t\r\n\f\v";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos)
        return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

DeviceSetting invalid(std::string_view value, std::string source, std::string why)
{
    DeviceSetting s;
    s.kind = DeviceSetting::Kind::Invalid;
    s.value = std::string(value);
    s.source = std::move(source);
    s.error = std::move(why);
    return s;
}

bool printable(std::string_view v)
{
    // Unsigned bytes matter here: with a signed char, UTF-8 bytes from 0x80 up would be negative
    // and count as control characters.
    for (unsigned char c : v)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}

} // namespace

DeviceSetting parseDeviceSetting(std::string_view value, std::string source)
{
    // The value is dropped instead of stored, which keeps the control characters out of later
    // messages.
    if (!printable(value))
        return invalid("", std::move(source), "the setting holds control characters");
    if (value == "sim") {
        DeviceSetting s;
        s.value = "sim";
        s.source = std::move(source);
        return s;
    }
    constexpr std::string_view modem = "modem:";
    if (value.substr(0, modem.size()) == modem) {
        std::vector<std::string> paths;
        std::string_view rest = value.substr(modem.size());
        // Splits at commas: "/dev/a,/dev/b" gives two paths. Without a further comma substr takes
        // the whole rest and the loop ends. A leading, doubled or trailing comma leaves an empty
        // piece, which is refused.
        for (;;) {
            const size_t comma = rest.find(',');
            std::string_view p = rest.substr(0, comma);
            if (p.empty())
                return invalid(value, std::move(source), "an empty device path");
            if (p.front() != '/')
                return invalid(value, std::move(source),
                               "the device path \"" + std::string(p) + "\" is not absolute");
            paths.emplace_back(p);
            if (comma == std::string_view::npos)
                break;
            rest = rest.substr(comma + 1);
        }
        // Exactly 16 paths pass; the seventeenth makes the whole setting invalid.
        if (paths.size() > kMaxModems)
            return invalid(value, std::move(source),
                           "more than " + std::to_string(kMaxModems) + " devices");
        DeviceSetting s;
        s.kind = DeviceSetting::Kind::Modem;
        s.modemPaths = std::move(paths);
        s.value = std::string(value);
        s.source = std::move(source);
        return s;
    }
    constexpr std::string_view audio = "audio:";
    if (value.substr(0, audio.size()) == audio) {
        audio::SourceList list = audio::parseSources(value.substr(audio.size()));
        if (!list.error.empty())
            return invalid(value, std::move(source), list.error);
        DeviceSetting s;
        s.kind = DeviceSetting::Kind::Audio;
        s.audioSources = std::move(list.sources);
        s.value = std::string(value);
        s.source = std::move(source);
        return s;
    }
    if (value.substr(0, 7) == "mqtt://" || value.substr(0, 8) == "mqtts://") {
        std::string why;
        auto box = mqtt::parseBoxUrl(value, &why);
        if (!box)
            return invalid(value, std::move(source), why);
        DeviceSetting s;
        s.kind = DeviceSetting::Kind::Mqtt;
        s.mqttBox = std::move(*box);
        s.value = std::string(value);
        s.source = std::move(source);
        return s;
    }
    return invalid(value, std::move(source), "unknown device");
}

std::string deviceFilePath()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as an empty one is, and the path under HOME is used.
    if (config != nullptr && config[0] == '/')
        return std::string(config) + "/cidbox/device";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/cidbox/device";
}

DeviceSetting readDeviceSetting()
{
    const char* env = std::getenv("CIDBOX_DEVICE");
    // A variable that is empty or only blanks counts as unset, so the file is still consulted.
    if (env != nullptr && !trim(env).empty())
        return parseDeviceSetting(trim(env), "the environment variable CIDBOX_DEVICE");

    const std::string path = deviceFilePath();
    const std::string source = "the file " + path;
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO; the regular-file
    // check below then refuses it.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        // Only a missing file or folder selects the default. Other failures, such as denied
        // permission, become an invalid setting, so a configured device is not silently replaced
        // by the simulated one.
        if (errno == ENOENT || errno == ENOTDIR) {
            DeviceSetting s;
            s.value = "sim";
            s.source = "the default (neither CIDBOX_DEVICE nor " + path + " is set)";
            return s;
        }
        return invalid("", source, std::string("cannot read it: ") + errnoText(errno));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return invalid("", source, "it is not a regular file");
    std::string text;
    char buf[512];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return invalid("", source, std::string("cannot read it: ") + errnoText(errno));
        if (n == 0)
            break;
        text.append(buf, static_cast<size_t>(n));
        // Checked after each block, so reading stops soon after the limit; a file of exactly 4096
        // bytes still passes.
        if (text.size() > kMaxFileBytes)
            return invalid("", source, "it is longer than one setting line");
    }
    std::string_view all = trim(text);
    if (all.empty()) {
        DeviceSetting s;
        s.value = "sim";
        s.source = "the default (" + path + " is empty)";
        return s;
    }
    // The final newline is already trimmed, so one found here separates two lines of text. Testing
    // it before parsing gives this reason instead of the one about control characters.
    if (all.find('\n') != std::string_view::npos)
        return invalid("", source, "it holds more than one line");
    return parseDeviceSetting(all, source);
}

} // namespace cidbox
