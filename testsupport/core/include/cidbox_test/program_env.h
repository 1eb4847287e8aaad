// SPDX-License-Identifier: MIT
// Everything one of our programs needs to run in a test: a private folder
// for its runtime, config and home folders, the script and call log of the
// scripted driver, and the environment that points at them.
#pragma once

#include "call_log.h"
#include "environment.h"
#include "process.h"
#include "temp_dir.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cidbox::test {

class ProgramEnv {
public:
    // `display` is ":N" (e.g. Xvfb::display()); empty leaves DISPLAY unset.
    explicit ProgramEnv(std::string display = {});

    // Which libcidbox.so.1 the program loads: scriptedLibDir() by default,
    // realLibDir(), withoutLibDir("BX_Free") ... An empty path leaves
    // LD_LIBRARY_PATH unset, so the program's RUNPATH decides.
    ProgramEnv& useLibDir(std::filesystem::path dir);
    ProgramEnv& setLocale(std::string locale); // LANG and LC_ALL; default zh_CN.UTF-8
    ProgramEnv& setDisplay(std::string display);
    ProgramEnv& setPlatform(std::string qpa); // QT_QPA_PLATFORM; default xcb
    // Extra variables, applied last (an empty value is still set).
    ProgramEnv& set(const std::string& name, const std::string& value);
    ProgramEnv& unset(const std::string& name);

    // The scripted driver's script: write replaces it, append adds lines
    // with one write (a newline is added when missing).
    void writeScript(const std::string& text) const;
    void appendScript(const std::string& text) const;

    const TempDir& dir() const { return dir_; }
    std::filesystem::path runtimeDir() const; // XDG_RUNTIME_DIR, mode 0700
    std::filesystem::path configHome() const; // XDG_CONFIG_HOME
    std::filesystem::path home() const;       // HOME
    std::filesystem::path scriptPath() const; // CIDBOX_SCRIPT (may not exist yet)
    std::filesystem::path logPath() const;    // CIDBOX_SCRIPT_LOG
    CallLog log() const { return CallLog(logPath()); }

    // The environment: only what is listed in testsupport/README.md, plus
    // PATH, TMPDIR and the sanitizer options of this process. Never
    // AT_SPI_BUS_ADDRESS.
    Environment environment() const;

    // Starts `program` (a path, e.g. binDir() / "dial") with this environment.
    Process start(const std::filesystem::path& program, std::vector<std::string> args = {}) const;

private:
    TempDir dir_;
    std::string display_;
    std::filesystem::path libDir_;
    std::string locale_ = "zh_CN.UTF-8";
    std::string platform_ = "xcb";
    EnvOverrides extra_;
};

// A locale's name as a test name ("zh_CN.UTF-8" -> "zh_CN_UTF_8"): letters
// and digits kept, everything else '_'.
std::string localeTestName(std::string locale);

} // namespace cidbox::test
