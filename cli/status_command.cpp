// SPDX-License-Identifier: MIT
// cidbox status: the device setting in force, where it came from, and the
// state of the box it names.
#include "commands.h"

#include "audio/audio_backend.h"
#include "core/backend_select.h"
#include "core/device_setting.h"
#include "core/diag.h"
#include "modem/modem_backend.h"
#include "mqtt/reader_status.h"
#include "sim/sim_box.h"

#include <cstdio>

namespace cidbox::cli {

namespace {

// Reads the device setting once and branches on its kind: a usable kind prints a "device:" line
// with the setting's source, then a report on the box it names. The modem, audio and MQTT branches
// return kExitOk whatever their report says, so the exit code speaks for the setting there; only
// the simulator branch also fails when its box does not open. addStatusCommand hands this function
// to the parser as the callback of the subcommand.
int status()
{
    const DeviceSetting s = readDeviceSetting();
    switch (s.kind) {
    case DeviceSetting::Kind::Sim: {
        std::printf("device: sim, from %s\n", s.source.c_str());
        std::string error;
        auto box = sim::SimBox::open(reportAlways, &error);
        if (!box) {
            std::printf("the simulated box is missing: %s\n", error.c_str());
            return kExitFailed;
        }
        printSimStatus(*box);
        return kExitOk;
    }
    case DeviceSetting::Kind::Modem:
        std::printf("device: %s, from %s\n", s.value.c_str(), s.source.c_str());
        std::fputs(modemStatusReport(s.modemPaths).c_str(), stdout);
        return kExitOk;
    case DeviceSetting::Kind::Audio:
        std::printf("device: %s, from %s\n", s.value.c_str(), s.source.c_str());
        std::fputs(audioStatusReport(s.audioSources, runtimeFolder()).c_str(), stdout);
        return kExitOk;
    case DeviceSetting::Kind::Mqtt:
        std::printf("device: %s, from %s\n", s.value.c_str(), s.source.c_str());
        std::fputs(mqtt::readerStatusReport(s.mqttBox.url(), runtimeFolder()).c_str(), stdout);
        return kExitOk;
    // Leaves the switch instead of returning, so that the message for an unusable setting follows
    // it.
    case DeviceSetting::Kind::Invalid:
        break;
    }
    // An empty value drops the quoted part, giving "the setting from ..."; "nonsense" gives: the
    // setting "nonsense" from. The joined string is a temporary that lives until printf returns,
    // so its c_str() stays valid for the call.
    std::printf("device: missing box; the setting%s from %s cannot be used (%s; expected %s)\n",
                s.value.empty() ? "" : (" \"" + s.value + "\"").c_str(), s.source.c_str(),
                s.error.c_str(), kSettingForms);
    return kExitFailed;
}

} // namespace

void addStatusCommand(CLI::App& app, Action& action)
{
    CLI::App* cmd = app.add_subcommand("status", "shows the device setting in force and its box");
    cmd->footer("Shows the device setting the library uses (CIDBOX_DEVICE, else the file\n"
                "cidbox/device in $XDG_CONFIG_HOME, else sim), where it came from, and the\n"
                "state of that box.");
    cmd->callback(then(action, [] { return status(); }));
}

} // namespace cidbox::cli
