// SPDX-License-Identifier: MIT
// The audio and network backends are private modules of the library,
// loaded only when the device setting names them: a process on the
// simulated box or on modems maps none of ALSA, libsndfile, libmosquitto
// or OpenSSL. A module that is missing or not the library's own gives the
// missing box with one message, never a crash. All through the dynamic
// loader, in processes of their own.
#include "box_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

using namespace cidbox::test;

namespace {

const std::string kModuleDir = CIDBOX_TEST_MODULE_DIR;
const std::string kFaultyModuleDir = CIDBOX_TEST_FAULTY_MODULE_DIR;

// Libraries that only the audio or the network backend needs.
const std::vector<std::string> kAudioOnly = {"/libasound.so", "/libsndfile.so", "/cidbox-audio.so"};
const std::vector<std::string> kMqttOnly = {"/libmosquitto.so", "/libssl.so", "/libcrypto.so",
                                            "/cidbox-mqtt.so"};

bool mapsOne(const std::vector<std::string>& files, const std::string& name)
{
    return std::any_of(files.begin(), files.end(),
                       [&](const std::string& f) { return f.find(name) != std::string::npos; });
}

// A copy of the library in a folder of its own, with `modules` (name in
// cidbox/ -> file to copy there) beside it.
std::string libraryCopy(const TempDir& tree,
                        const std::vector<std::pair<std::string, std::string>>& modules)
{
    const std::filesystem::path dir = tree.makeDir("lib", 0755);
    writeFile(dir / "libcidbox.so.1", readFile(kLibPath));
    if (!modules.empty())
        tree.makeDir("lib/cidbox", 0755);
    for (const auto& [name, from] : modules)
        writeFile(dir / "cidbox" / name, readFile(from));
    return (dir / "libcidbox.so.1").string();
}

struct Session {
    std::string init, count, recv;
    std::vector<std::string> maps;
    std::string err;
};

// Opens the box twice (a program that starts over) and reads line 0.
Session openBox(const BoxEnv& box, const std::string& lib, const std::string& device,
                const std::string& chdirFirst = "")
{
    DlopenProbe probe(lib, box.env({{"CIDBOX_DEVICE", device}}));
    Session s;
    if (!chdirFirst.empty()) {
        EXPECT_EQ(probe.ask("chdir " + chdirFirst), "0");
    }
    probe.ask("init");
    s.init = probe.ask("init");
    s.count = probe.ask("count");
    s.recv = probe.ask("recv 0");
    s.maps = probe.collect("maps");
    const auto status = probe.finish();
    EXPECT_TRUE(status && status->ok()) << device;
    s.err = probe.stderrText();
    return s;
}

struct MapsCase {
    const char* name;
    std::string device;
    bool audio; // the audio backend's libraries are mapped
    bool mqtt;  // the network backend's
};

class MappedLibraries : public ::testing::TestWithParam<MapsCase> {};

TEST_P(MappedLibraries, OnlyTheBackendTheSettingNames)
{
    BoxEnv box;
    const Session s = openBox(box, kLibPath, GetParam().device);
    ASSERT_FALSE(s.maps.empty());
    ASSERT_TRUE(mapsOne(s.maps, "/libcidbox.so.1")) << "the probe maps its library";
    for (const auto& lib : kAudioOnly)
        EXPECT_EQ(mapsOne(s.maps, lib), GetParam().audio) << lib;
    for (const auto& lib : kMqttOnly)
        EXPECT_EQ(mapsOne(s.maps, lib), GetParam().mqtt) << lib;
    EXPECT_EQ(s.err.find("module"), std::string::npos) << s.err;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, MappedLibraries,
    ::testing::Values(MapsCase{"SimulatedBox", "sim", false, false},
                      MapsCase{"Modem", "modem:/nonexistent/ttyACM0", false, false},
                      MapsCase{"UnusableSetting", "audio", false, false},
                      MapsCase{"AudioFile", "audio:file:/nonexistent/call.wav", true, false},
                      MapsCase{"Broker", "mqtt://127.0.0.1:1/cidbox/shop", false, true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(BackendModules, AreFoundBesideTheLibraryWhateverTheCurrentFolder)
{
    // Opened by a relative name, then the program changes folder: the
    // module still comes from the library's own folder.
    BoxEnv box;
    const std::string lib =
        libraryCopy(box.tree, {{"cidbox-audio.so", kModuleDir + "/cidbox-audio.so"}});
    const std::string relative =
        std::filesystem::relative(lib, std::filesystem::current_path()).string();
    ASSERT_NE(relative.front(), '/');
    const Session s = openBox(box, relative, "audio:file:/nonexistent/call.wav", "/");
    EXPECT_EQ(s.init, "0");
    const std::string module =
        (std::filesystem::canonical(box.tree.path()) / "lib/cidbox/cidbox-audio.so").string();
    EXPECT_TRUE(mapsOne(s.maps, module)) << module;
    EXPECT_FALSE(mapsOne(s.maps, kModuleDir + "/cidbox-audio.so"));
    EXPECT_EQ(s.err.find("module"), std::string::npos) << s.err;
}

struct FaultCase {
    const char* name;
    std::string device;
    std::string module; // copied in as cidbox-audio.so: "" none, "garbage" bytes
    std::string message;
    std::string init; // what BX_Init answers
};

class ModuleFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ModuleFaults, GiveTheMissingBoxAndOneMessage)
{
    const FaultCase& c = GetParam();
    BoxEnv box;
    std::vector<std::pair<std::string, std::string>> modules;
    if (c.module == "garbage") {
        modules.emplace_back("cidbox-audio.so",
                             box.tree.write("garbage", std::string(4096, '\x7f')).string());
    } else if (!c.module.empty()) {
        modules.emplace_back("cidbox-audio.so", kFaultyModuleDir + "/" + c.module + ".so");
    }
    const std::string lib = libraryCopy(box.tree, modules);
    const Session s = openBox(box, lib, c.device);
    EXPECT_EQ(s.init, c.init);
    EXPECT_EQ(s.count, "1");
    EXPECT_EQ(s.recv, "-1");
    EXPECT_FALSE(mapsOne(s.maps, "/libasound.so"));
    EXPECT_FALSE(mapsOne(s.maps, "/libmosquitto.so"));
    if (c.message.empty()) {
        EXPECT_EQ(s.err, "");
    } else {
        EXPECT_EQ(occurrences(s.err, "\n"), 1u) << s.err;
        EXPECT_EQ(occurrences(s.err, c.message), 1u) << s.err;
        EXPECT_NE(s.err.find("; the box is missing"), std::string::npos) << s.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modules, ModuleFaults,
    ::testing::Values(FaultCase{"AudioMissing", "audio:file:/rec/call.wav", "",
                                "cidbox: the audio backend module ", "0"},
                      FaultCase{"MqttMissing", "mqtt://127.0.0.1:1/cidbox/shop", "",
                                "cidbox: the mqtt backend module ", "0"},
                      FaultCase{"NotALibrary", "audio:file:/rec/call.wav", "garbage",
                                "cannot be loaded (", "0"},
                      FaultCase{"NoEntry", "audio:file:/rec/call.wav", "no_entry",
                                "has no entry cidbox_backend_module", "0"},
                      FaultCase{"OtherInterface", "audio:file:/rec/call.wav", "other_interface",
                                "was built for another version of the library (interface ", "0"},
                      FaultCase{"OtherBackend", "audio:file:/rec/call.wav", "other_backend",
                                "holds another backend", "0"},
                      FaultCase{"FailsToStart", "audio:file:/rec/call.wav", "fails_to_start",
                                "cannot be set up (the device cannot be opened)", "-1"},
                      FaultCase{"OutOfMemory", "audio:file:/rec/call.wav", "out_of_memory",
                                "cannot be set up (out of memory)", "-1"}),
    [](const auto& p) { return std::string(p.param.name); });

// A box that opens, then throws at every call: no exception leaves the
// library, each call gives the answer of a failure, and the program lives on.
TEST(BackendModules, ABoxThatThrowsAtEveryCallGivesTheAnswersOfAFailure)
{
    BoxEnv box;
    const std::string lib =
        libraryCopy(box.tree, {{"cidbox-audio.so", kFaultyModuleDir + "/throws_at_every_call.so"}});
    DlopenProbe probe(lib, box.env({{"CIDBOX_DEVICE", "audio:file:/rec/call.wav"}}));
    const std::pair<const char*, const char*> calls[] = {
        {"init", "0"},    {"type 4", "-1"}, {"count", "1"}, {"recv 0", "-1"},
        {"free", "0"},    {"count", "0"},   {"init", "0"},  {"init", "0"}, // releases a box
        {"recv 1", "-1"}, {"free", "0"},
    };
    for (const auto& [command, answer] : calls)
        EXPECT_EQ(probe.ask(command), answer) << command;
    const auto status = probe.finish();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->ok()) << status->describe() << "\n" << probe.stderrText();
}

} // namespace
