// SPDX-License-Identifier: MIT
// Writes a recording of caller-ID calls on one or more lines, made by the
// test modulator and the channel model: for the process tests of the audio
// backend, for the decoder sweep, and for trying a decoder by hand.
//
//   cidbox_signal_gen [GLOBAL OPTIONS] [--call [CALL OPTIONS]]... OUT.wav|OUT.flac
//
// Options after a --call describe that call; the ones before the first
// --call describe the recording and the channel. --expect FILE writes one
// tab-separated line per call: line, seconds, standard, number, name, date.
#include "cidbox_signal/call.h"

#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace cidbox::testsignal;

const char* kUsage =
    "usage: cidbox_signal_gen [OPTIONS] [--call [CALL OPTIONS]]... OUT.wav|OUT.flac\n"
    "recording: --rate HZ (8000) --lines N (1) --seconds S --sample s16|s32|float (s16)\n"
    "           --expect FILE\n"
    "channel:   --snr DB --noise-dbm0 DB --hum DB --dc X --clip FRACTION --bandpass --seed N\n"
    "call:      --line N (1-based) --at SECONDS --standard bell202|v23|dtmf\n"
    "           --format sdmf|mdmf|uk --number D --name N --datetime MMDDhhmm\n"
    "           --absent P|O --name-absent P|O --dtmf ac|a#|dc|#\n"
    "           --digits SYMBOLS --hex BYTES --corrupt checksum|truncated|length|nomessage\n"
    "           --level DBM0 (-13) --seizure BITS --mark BITS --gap BITS\n"
    "           --freq SCALE --baud SCALE --twist DB --tone MS --pause MS --phase RAD\n";

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "cidbox_signal_gen: %s\n%s", why.c_str(), kUsage);
    std::exit(2); // NOLINT(concurrency-mt-unsafe): the tool has no other thread
}

double number(const std::string& s)
{
    try {
        std::size_t used = 0;
        const double v = std::stod(s, &used);
        if (used == s.size())
            return v;
    } catch (const std::exception&) {
    }
    fail("not a number: " + s);
}

std::vector<uint8_t> hexBytes(const std::string& s)
{
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : s)
        if (c != ' ' && c != ':')
            digits += c;
    if (digits.size() % 2)
        fail("odd number of hex digits");
    for (std::size_t i = 0; i < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

const char* standardText(CallStandard s)
{
    return s == CallStandard::Bell202 ? "bell202" : s == CallStandard::V23 ? "v23" : "dtmf";
}

} // namespace

int main(int argc, char** argv)
{
    Scene scene;
    ChannelOptions channel;
    std::string out, expect, sample = "s16";
    ScenePart* call = nullptr;
    std::vector<ScenePart> parts;
    parts.reserve(static_cast<std::size_t>(argc));

    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                fail(a + " needs a value");
            return argv[++i];
        };
        if (a == "--call") {
            parts.emplace_back();
            call = &parts.back();
        } else if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!call && a == "--rate") {
            scene.sampleRate = number(value());
        } else if (!call && a == "--lines") {
            scene.lines = static_cast<int>(number(value()));
        } else if (!call && a == "--seconds") {
            scene.seconds = number(value());
        } else if (!call && a == "--sample") {
            sample = value();
        } else if (!call && a == "--expect") {
            expect = value();
        } else if (!call && a == "--snr") {
            channel.snrDb = number(value());
        } else if (!call && a == "--noise-dbm0") {
            channel.noiseDbm0 = number(value());
        } else if (!call && a == "--hum") {
            channel.humDb = number(value());
        } else if (!call && a == "--dc") {
            channel.dcOffset = number(value());
        } else if (!call && a == "--clip") {
            channel.clipFraction = number(value());
        } else if (!call && a == "--bandpass") {
            channel.bandPass = true;
        } else if (!call && a == "--seed") {
            channel.seed = static_cast<uint64_t>(number(value()));
        } else if (a.empty() || a[0] != '-') {
            if (!out.empty())
                fail("more than one output file");
            out = a;
        } else if (call) {
            CallSpec& c = call->call;
            if (a == "--line") {
                call->line = static_cast<int>(number(value())) - 1;
            } else if (a == "--at") {
                call->at = number(value());
            } else if (a == "--standard") {
                const std::string v = value();
                if (v == "bell202")
                    c.standard = CallStandard::Bell202;
                else if (v == "v23")
                    c.standard = CallStandard::V23;
                else if (v == "dtmf")
                    c.standard = CallStandard::Dtmf;
                else
                    fail("unknown standard " + v);
            } else if (a == "--format") {
                const std::string v = value();
                if (v == "sdmf")
                    c.format = FskFormat::Sdmf;
                else if (v == "mdmf")
                    c.format = FskFormat::Mdmf;
                else if (v == "uk")
                    c.format = FskFormat::Uk;
                else
                    fail("unknown format " + v);
            } else if (a == "--number") {
                c.fields.number = value();
            } else if (a == "--name") {
                c.fields.name = value();
            } else if (a == "--datetime") {
                c.fields.dateTime = value();
            } else if (a == "--absent") {
                c.fields.numberAbsent = value().at(0);
            } else if (a == "--name-absent") {
                c.fields.nameAbsent = value().at(0);
            } else if (a == "--dtmf") {
                static const std::map<std::string, DtmfForm> forms = {{"ac", DtmfForm::AC},
                                                                      {"a#", DtmfForm::AHash},
                                                                      {"dc", DtmfForm::DC},
                                                                      {"#", DtmfForm::HashEnd}};
                const auto f = forms.find(value());
                if (f == forms.end())
                    fail("unknown DTMF form");
                c.dtmfForm = f->second;
            } else if (a == "--digits") {
                c.dtmfRaw = value();
            } else if (a == "--hex") {
                c.raw = hexBytes(value());
            } else if (a == "--corrupt") {
                static const std::map<std::string, Corruption> kinds = {
                    {"checksum", Corruption::BadChecksum},
                    {"truncated", Corruption::Truncated},
                    {"length", Corruption::WrongLength},
                    {"nomessage", Corruption::NoMessage}};
                const auto k = kinds.find(value());
                if (k == kinds.end())
                    fail("unknown corruption");
                c.corruption = k->second;
            } else if (a == "--level") {
                c.levelDbm0 = number(value());
            } else if (a == "--seizure") {
                c.seizureBits = static_cast<int>(number(value()));
            } else if (a == "--mark") {
                c.markBits = static_cast<int>(number(value()));
            } else if (a == "--gap") {
                c.marksBetweenBytes = static_cast<int>(number(value()));
            } else if (a == "--freq") {
                c.frequencyScale = number(value());
            } else if (a == "--baud") {
                c.bitRateScale = number(value());
            } else if (a == "--twist") {
                c.twistDb = number(value());
            } else if (a == "--tone") {
                c.toneMs = number(value());
            } else if (a == "--pause") {
                c.pauseMs = number(value());
            } else if (a == "--phase") {
                c.startPhase = number(value());
            } else {
                fail("unknown call option " + a);
            }
        } else {
            fail("unknown option " + a);
        }
    }
    if (out.empty())
        fail("no output file");
    if (scene.sampleRate < 8000 || scene.sampleRate > 192000)
        fail("sample rate out of range");
    for (const ScenePart& p : parts)
        if (p.line < 0 || p.line >= scene.lines)
            fail("call on a line the recording does not have");
    scene.parts = parts;

    std::vector<std::vector<float>> lines;
    try {
        lines = renderScene(scene, channel);
    } catch (const std::exception& e) {
        fail(e.what());
    }

    SF_INFO info{};
    info.samplerate = static_cast<int>(scene.sampleRate);
    info.channels = scene.lines;
    const bool flac = out.size() > 5 && out.substr(out.size() - 5) == ".flac";
    info.format = flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV;
    info.format |= sample == "float" ? SF_FORMAT_FLOAT
                   : sample == "s32" ? SF_FORMAT_PCM_32
                                     : SF_FORMAT_PCM_16;
    if (flac && sample != "s16")
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    SNDFILE* f = sf_open(out.c_str(), SFM_WRITE, &info);
    if (!f) {
        std::fprintf(stderr, "cidbox_signal_gen: %s: %s\n", out.c_str(), sf_strerror(nullptr));
        return 1;
    }
    // Out-of-range samples are clipped, as a sound card would.
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const std::size_t frames = lines.front().size();
    std::vector<float> interleaved(frames * lines.size());
    for (std::size_t n = 0; n < frames; ++n)
        for (std::size_t l = 0; l < lines.size(); ++l)
            interleaved[n * lines.size() + l] = lines[l][n];
    const sf_count_t written =
        sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(frames));
    sf_close(f);
    if (written != static_cast<sf_count_t>(frames)) {
        std::fprintf(stderr, "cidbox_signal_gen: %s: short write\n", out.c_str());
        return 1;
    }

    if (!expect.empty()) {
        std::ofstream e(expect);
        for (const ScenePart& p : scene.parts) {
            const CallFields& fl = p.call.fields;
            std::string number = fl.numberAbsent ? std::string(1, fl.numberAbsent) : fl.number;
            e << p.line + 1 << '\t' << p.at << '\t' << standardText(p.call.standard) << '\t'
              << number << '\t' << fl.name << '\t' << fl.dateTime << '\n';
        }
        if (!e)
            return 1;
    }
    return 0;
}
