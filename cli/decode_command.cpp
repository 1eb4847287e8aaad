// SPDX-License-Identifier: MIT
// cidbox decode: decodes caller-ID in sound files as fast as the machine
// allows, every channel of every file, and prints what it found.
#include "commands.h"
#include "decode_output.h"

#include "core/diag.h"
#include "audio/file_decode.h"

#include <cstdio>

namespace cidbox::cli {

const char* const kDecodeUsage =
    "Usage: cidbox decode [--json] [--all] FILE...\n"
    "Decodes the caller-ID signals (Bell 202, V.23 and DTMF, found by themselves)\n"
    "in WAV or FLAC recordings, 8000 to 48000 Hz, each channel a phone line, as\n"
    "fast as the machine allows. Prints one line per message that passed its\n"
    "checks, tab-separated: file, channel, offset in seconds, standard, number,\n"
    "name, date and time (\"-\" where the message has none).\n"
    "\n"
    "  --json   one JSON object per line instead: {\"file\":...,\"channel\":N,\n"
    "           \"offset\":S,\"standard\":...,\"accepted\":true,\"number\":...,\n"
    "           \"name\":...,\"datetime\":\"MMDDhhmm\"}\n"
    "  --all    also the messages that failed their checks, with the reason\n"
    "           (\"rejected: REASON\"; in JSON \"accepted\":false,\"reason\":...)\n"
    "Exit status 1 when a file cannot be read (the others are still decoded).\n";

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

int runDecode(const Args& args)
{
    bool json = false, all = false, onlyFiles = false;
    std::vector<std::string> files;
    for (auto a : args) {
        if (!onlyFiles && isHelp(a)) {
            std::fputs(kDecodeUsage, stdout);
            return kExitOk;
        }
        if (!onlyFiles && a == "--json")
            json = true;
        else if (!onlyFiles && a == "--all")
            all = true;
        else if (!onlyFiles && a == "--")
            onlyFiles = true;
        else if (!onlyFiles && a.starts_with("-") && a != "-")
            throw UsageError("unknown option \"" + std::string(a) + "\" (see cidbox decode --help)");
        else
            files.emplace_back(a);
    }
    if (files.empty())
        throw UsageError("decode needs at least one FILE (see cidbox decode --help)");
    return runDecode(json, all, files);
}

} // namespace cidbox::cli
