// SPDX-License-Identifier: MIT
// The device setting as the library reads it at BX_Init: environment over
// file over the default, and every unusable setting a missing box that
// says why once.
#include "box_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace cidbox::test;

namespace {

// Each test plants a setting in the environment or in a cidbox/device file, starts a probe on it
// and judges by the probe's answers which box BX_Init opened. The rows of kSettings feed the
// DeviceSetting suite: a count of 4 with answer 0 stands for the simulated box, a count of 1 with
// answer -1 for the missing one. The setting has to be in place before the "init" that is to read
// it. The later tests cover the fallback folder, odd kinds of file, a file changed between two
// inits and the modem setting.
struct SettingCase {
    const char* name;
    std::optional<std::string> env;  // CIDBOX_DEVICE, or unset
    std::optional<std::string> file; // content of cidbox/device, or no file
    const char* count;               // BX_GetCount after BX_Init
    const char* answer;              // BX_ReceiveCID(0)
    const char* message;             // in the one stderr message, or "" for none
};

// Where both sources are set to different boxes, one of them is unusable, so the answer tells
// which was read: "sim" over a "nonsense" file expects 4 and 0, "nonsense" over a "sim" file
// expects 1 and -1.
const SettingCase kSettings[] = {
    {"Default", std::nullopt, std::nullopt, "4", "0", ""},
    {"EnvSim", "sim", std::nullopt, "4", "0", ""},
    {"EnvSimWithSpaces", "  sim\t", std::nullopt, "4", "0", ""},
    {"EmptyEnvCountsAsUnset", "", "sim\n", "4", "0", ""},
    {"FileSim", std::nullopt, "sim\n", "4", "0", ""},
    {"FileSimWithoutNewline", std::nullopt, "sim", "4", "0", ""},
    {"EmptyFile", std::nullopt, "", "4", "0", ""},
    {"EnvWinsOverFile", "sim", "nonsense\n", "4", "0", ""},
    {"EnvUnknown", "nonsense", std::nullopt, "1", "-1",
     "\"nonsense\" in the environment variable CIDBOX_DEVICE cannot be used (unknown device"},
    {"EnvUnknownWinsOverFileSim", "nonsense", "sim\n", "1", "-1", "CIDBOX_DEVICE"},
    {"UpperCase", "SIM", std::nullopt, "1", "-1", "unknown device"},
    {"ModemWithoutPath", "modem:", std::nullopt, "1", "-1", "an empty device path"},
    {"ModemEmptyPathInList", "modem:/dev/ttyACM0,,/dev/ttyACM1", std::nullopt, "1", "-1",
     "an empty device path"},
    {"ModemTrailingComma", "modem:/dev/ttyACM0,", std::nullopt, "1", "-1", "an empty device path"},
    {"ModemRelativePath", "modem:ttyACM0", std::nullopt, "1", "-1", "is not absolute"},
    {"ControlCharacters", "sim\x01", std::nullopt, "1", "-1", "control characters"},
    {"FileUnknown", std::nullopt, "nonsense\n", "1", "-1",
     "cidbox/device cannot be used (unknown device"},
    {"FileTwoLines", std::nullopt, "sim\nmodem:/dev/ttyS0\n", "1", "-1", "more than one line"},
    {"FileHuge", std::nullopt, std::string(10000, 's'), "1", "-1", "longer than one setting line"},
};

class DeviceSetting : public ::testing::TestWithParam<SettingCase> {
protected:
    // GoogleTest builds a new fixture for each row, so a file written for one row is not there for
    // the next.
    BoxEnv box;
};

TEST_P(DeviceSetting, GivesTheBoxItNames)
{
    const SettingCase& c = GetParam();
    // No value means no file at all, while an empty string makes an empty file; the table has rows
    // for both.
    if (c.file) {
        box.tree.makeDir("config/cidbox");
        box.tree.write("config/cidbox/device", *c.file);
    }
    EnvOverrides env;
    if (c.env)
        env.push_back({"CIDBOX_DEVICE", *c.env});
    auto probe = box.probe(env);
    EXPECT_EQ(probe->ask("init"), "0");
    probe->ask("type 4");
    EXPECT_EQ(probe->ask("count"), c.count);
    // Poll a while and open the box again: the reason is given once.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(probe->ask("recv 0"), c.answer);
    // This second init meets the same setting, so the single message expected below has to cover
    // two inits and five receive calls.
    probe->ask("init");
    EXPECT_EQ(probe->ask("recv 0"), c.answer);
    // A null buffer expects -1 from the simulated box as well as from the missing one.
    EXPECT_EQ(probe->ask("recvnull 0"), "-1");
    const std::string err = probe->stderrText();
    if (std::string(c.message).empty()) {
        EXPECT_TRUE(err.empty()) << err;
    } else {
        EXPECT_EQ(occurrences(err, "cannot be used"), 1u) << err;
        // One newline in all of stderr means that nothing else was printed beside the message.
        EXPECT_EQ(occurrences(err, "\n"), 1u) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_NE(err.find("the box is missing"), std::string::npos) << err;
    }
}

// The row's name becomes the end of the test's name, as in
// Values/DeviceSetting.GivesTheBoxItNames/EnvSim, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Values, DeviceSetting, ::testing::ValuesIn(kSettings),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(DeviceSettingFile, DefaultsToTheConfigFolderInHome)
{
    BoxEnv box;
    box.tree.makeDir("home/.config");
    box.tree.makeDir("home/.config/cidbox");
    // The content is unusable on purpose: the message then names the file that was read, while
    // "sim" would look the same as the default.
    box.tree.write("home/.config/cidbox/device", "nonsense\n");
    auto probe = box.probe({{"XDG_CONFIG_HOME", std::nullopt}});
    probe->ask("init");
    EXPECT_EQ(probe->ask("recv 0"), "-1");
    EXPECT_NE(probe->stderrText().find(box.home + "/.config/cidbox/device"), std::string::npos)
        << probe->stderrText();
}

struct OddFileCase {
    const char* name;
    // A plain function pointer, so the lambdas given for it cannot capture anything.
    void (*make)(const std::string& path);
};

class OddSettingFile : public ::testing::TestWithParam<OddFileCase> {};

// Never read from anything but a regular file: a FIFO would hang BX_Init.
TEST_P(OddSettingFile, IsAMissingBox)
{
    BoxEnv box;
    box.tree.makeDir("config/cidbox");
    GetParam().make(box.config + "/cidbox/device");
    auto probe = box.probe();
    probe->ask("init");
    EXPECT_EQ(probe->ask("count"), "1");
    EXPECT_EQ(probe->ask("recv 0"), "-1");
    EXPECT_NE(probe->stderrText().find("it is not a regular file"), std::string::npos)
        << probe->stderrText();
}

// /dev/zero has no end, so reading it to the end would never return.
INSTANTIATE_TEST_SUITE_P(
    Kinds, OddSettingFile,
    ::testing::Values(OddFileCase{"Folder", [](const std::string& p) { ::mkdir(p.c_str(), 0700); }},
                      OddFileCase{"Fifo", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }},
                      OddFileCase{"Device",
                                  [](const std::string& p) { ::symlink("/dev/zero", p.c_str()); }}),
    [](const auto& p) { return std::string(p.param.name); });

// One probe process lives through both inits, so the new answers come from reading the file again
// and not from loading the library afresh.
TEST(DeviceSettingFile, IsReadAgainAtEveryInit)
{
    BoxEnv box;
    box.tree.makeDir("config/cidbox");
    box.tree.write("config/cidbox/device", "nonsense\n");
    auto probe = box.probe();
    probe->ask("init");
    EXPECT_EQ(probe->ask("recv 0"), "-1");
    box.tree.write("config/cidbox/device", "sim\n");
    probe->ask("init");
    EXPECT_EQ(probe->ask("count"), "4");
    EXPECT_EQ(probe->ask("recv 0"), "0");
}

// The modem backend takes over; whatever it makes of a device that is not
// there, it is not the unusable-setting path.
TEST(DeviceSettingModem, IsHandedToTheModemBackend)
{
    BoxEnv box;
    // The path lies in the test's own folder, so no real modem on the machine is opened.
    auto probe = box.probe({{"CIDBOX_DEVICE", "modem:" + box.tmp + "/no-such-tty"}});
    probe->ask("init");
    const std::string count = probe->ask("count");
    EXPECT_GE(std::stoi(count), 1);
    const std::string r = probe->ask("recv 0");
    EXPECT_TRUE(r == "-1" || r == "0") << r;
    EXPECT_EQ(probe->stderrText().find("cannot be used"), std::string::npos) << probe->stderrText();
    probe->ask("free");
}

} // namespace
