// SPDX-License-Identifier: MIT
#include <cidbox_test/paths.h>
#include <cidbox_test/program_env.h>

#include <cctype>

namespace cidbox::test {

// Prepares the surroundings of a program under test, apart from the user's own settings and
// session. The runtime, config and home folders, the script and the call log lie in one temporary
// folder that belongs to the object, so it has to outlive the programs it starts. The setters only
// store values; environment() puts them together anew on each call, and a change therefore reaches
// only programs started after it.
ProgramEnv::ProgramEnv(std::string display)
    : dir_("prog"), display_(std::move(display)), libDir_(scriptedLibDir())
{
    dir_.makeDir("runtime");
    dir_.makeDir("config");
    dir_.makeDir("home");
}

ProgramEnv& ProgramEnv::useLibDir(std::filesystem::path dir)
{
    libDir_ = std::move(dir);
    return *this;
}

ProgramEnv& ProgramEnv::setLocale(std::string locale)
{
    locale_ = std::move(locale);
    return *this;
}

ProgramEnv& ProgramEnv::setDisplay(std::string display)
{
    display_ = std::move(display);
    return *this;
}

ProgramEnv& ProgramEnv::setPlatform(std::string qpa)
{
    platform_ = std::move(qpa);
    return *this;
}

ProgramEnv& ProgramEnv::set(const std::string& name, const std::string& value)
{
    extra_.emplace_back(name, value);
    return *this;
}

ProgramEnv& ProgramEnv::unset(const std::string& name)
{
    // Stored without a value in the same list as set(), so the order of calls decides: a later
    // set() brings the variable back.
    extra_.emplace_back(name, std::nullopt);
    return *this;
}

std::filesystem::path ProgramEnv::runtimeDir() const
{
    return dir_.file("runtime");
}
std::filesystem::path ProgramEnv::configHome() const
{
    return dir_.file("config");
}
std::filesystem::path ProgramEnv::home() const
{
    return dir_.file("home");
}
std::filesystem::path ProgramEnv::scriptPath() const
{
    return dir_.file("script");
}
std::filesystem::path ProgramEnv::logPath() const
{
    return dir_.file("calls.log");
}

void ProgramEnv::writeScript(const std::string& text) const
{
    writeFile(scriptPath(), text);
}

void ProgramEnv::appendScript(const std::string& text) const
{
    std::string t = text;
    // The added newline keeps the next command from running into this one.
    if (t.empty() || t.back() != '\n')
        t += '\n';
    appendFile(scriptPath(), t);
}

Environment ProgramEnv::environment() const
{
    // Starts empty, so that other variables of the tester's shell do not reach the program.
    Environment env;
    for (const char* name : {"PATH", "TMPDIR", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS",
                             "ASAN_SYMBOLIZER_PATH", "TSAN_OPTIONS"})
        env.inherit(name);
    // Faults inside X libraries that every Qt program under X11 meets in
    // a sanitizer build (see testsupport/asan.supp).
    std::string asan = env.get("ASAN_OPTIONS").value_or("");
    // Options that already name a suppression file stay as they are; otherwise this one is joined
    // on with a colon, so "a=1" becomes "a=1:suppressions=" and the path.
    if (asan.find("suppressions=") == std::string::npos)
        env.set("ASAN_OPTIONS", (asan.empty() ? "" : asan + ":") + "suppressions=" +
                                    (sourceDir() / "testsupport/asan.supp").string());
    if (!env.has("PATH"))
        env.set("PATH", "/usr/local/bin:/usr/bin:/bin");
    // An empty display leaves DISPLAY unset instead of setting it to empty text.
    if (!display_.empty())
        env.set("DISPLAY", display_);
    env.set("XDG_RUNTIME_DIR", runtimeDir().string());
    env.set("XDG_CONFIG_HOME", configHome().string());
    env.set("XDG_CACHE_HOME", (home() / ".cache").string());
    env.set("XDG_DATA_HOME", (home() / ".local/share").string());
    env.set("HOME", home().string());
    env.set("QT_QPA_PLATFORM", platform_);
    env.set("LANG", locale_);
    env.set("LC_ALL", locale_);
    // A bus address that leads nowhere: without one, libdbus would start a
    // session bus of its own (X11 autolaunch) that outlives the test.
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir_.path() / "no-session-bus").string());
    if (!libDir_.empty())
        env.set("LD_LIBRARY_PATH", libDir_.string());
    env.set("CIDBOX_SCRIPT", scriptPath().string());
    env.set("CIDBOX_SCRIPT_LOG", logPath().string());
    // Comes after the defaults so that the test's own set() and unset() win over them; only the
    // removal below has the last word.
    env.apply(extra_);
    env.unset("AT_SPI_BUS_ADDRESS"); // Qt's accessibility bridge stays off when it is set
    return env;
}

Process ProgramEnv::start(const std::filesystem::path& program, std::vector<std::string> args) const
{
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions opts;
    opts.workDir = home();
    return Process(std::move(argv), environment(), opts);
}

// GoogleTest does not accept dots or dashes in parameter names: zh_CN.UTF-8 becomes zh_CN_UTF_8.
// The cast is needed because isalnum() is undefined for negative char values.
std::string localeTestName(std::string locale)
{
    for (char& c : locale)
        if (std::isalnum(static_cast<unsigned char>(c)) == 0)
            c = '_';
    return locale;
}

} // namespace cidbox::test
