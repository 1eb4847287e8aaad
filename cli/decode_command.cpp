// SPDX-License-Identifier: MIT
// cidbox decode: decodes caller-ID in sound files as fast as the machine
// allows, every channel of every file, and prints what it found.
#include "commands.h"
#include "decode_output.h"

#include "audio/file_decode.h"
#include "core/diag.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace cidbox::cli {

namespace {

int runDecode(bool json, bool all, const std::vector<std::string>& files)
{
    int status = kExitOk;
    for (const std::string& file : files) {
        const audio::FileDecodeResult r = audio::decodeFile(file);
        if (!r.ok) {
            std::fflush(stdout);
            reportAlways(file + ": " + r.error);
            status = kExitFailed;
            continue;
        }
        for (const audio::FileMessage& m : r.messages)
            if (all || m.message.accepted)
                std::printf("%s\n", decodedLine(file, m.channel, m.message, json).c_str());
    }
    std::fflush(stdout);
    return status;
}

} // namespace

void addDecodeCommand(CLI::App& app, Action& action)
{
    struct Options {
        bool json = false;
        bool all = false;
        std::vector<std::string> files;
    };
    auto o = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand("decode", "decodes caller-ID in sound files");
    cmd->add_flag("--json", o->json,
                  "one JSON object per line instead: {\"file\":...,\"channel\":N,\n"
                  "\"offset\":S,\"standard\":...,\"accepted\":true,\"number\":...,\n"
                  "\"name\":...,\"datetime\":\"MMDDhhmm\"}");
    cmd->add_flag("--all", o->all,
                  "also the messages that failed their checks, with the reason\n"
                  "(\"rejected: REASON\"; in JSON \"accepted\":false,\"reason\":...)");
    cmd->add_option("FILE", o->files, "WAV or FLAC recordings")->required();
    cmd->footer("Decodes the caller-ID signals (Bell 202, V.23 and DTMF, found by themselves)\n"
                "in WAV or FLAC recordings, 8000 to 48000 Hz, each channel a phone line, as\n"
                "fast as the machine allows. Prints one line per message that passed its\n"
                "checks, tab-separated: file, channel, offset in seconds, standard, number,\n"
                "name, date and time (\"-\" where the message has none).\n"
                "Exit status 1 when a file cannot be read (the others are still decoded).");
    cmd->callback(then(action, [o] { return runDecode(o->json, o->all, o->files); }));
}

} // namespace cidbox::cli
