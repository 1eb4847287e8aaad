// SPDX-License-Identifier: MIT
#include "audio_status.h"

#include "core/status_files.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sndfile.h>
#include <sstream>
#include <unistd.h>

namespace cidbox::audio {
namespace {

// Carries the state of the sources from the program that holds them to the one that reports it.
// formatStatus writes this heading, a pid row, then for each source one tab-separated row followed
// by a row for each level; parseStatus reads the same layout back and refuses anything else.
// statusReport matches the configured sources with the parsed files and calls probe for a source
// that no file mentions. A change to the rows must be made in both the writer and the parser.
constexpr const char* kMagic = "cidbox-audio-status 1";

// Takes the whole string or fails: "12x", an empty string and an overflowing number are refused.
// errno is cleared first because strtol leaves it alone on success. Negative numbers pass, so
// callers check the range themselves.
bool toLong(const std::string& s, long& v)
{
    char* end = nullptr;
    errno = 0;
    v = std::strtol(s.c_str(), &end, 10);
    return !s.empty() && end == s.c_str() + s.size() && errno == 0;
}

SourceState stateFromName(const std::string& s)
{
    for (auto st : {SourceState::Starting, SourceState::Open, SourceState::Down, SourceState::Ended,
                    SourceState::Stopped})
        if (s == stateName(st))
            return st;
    // An unknown state name reads as Down and does not make the whole file invalid.
    return SourceState::Down;
}

std::string formatText(const SourceFormat& f)
{
    return std::to_string(static_cast<long>(f.rate)) + " Hz, " + std::to_string(f.channels) +
           (f.channels == 1 ? " channel, " : " channels, ") + f.sampleFormat;
}

std::string levelText(double dbfs)
{
    // Written as a negation so that NaN also counts as no signal, as does the -200 that
    // formatStatus stores for a level it cannot express.
    if (!(dbfs > -120))
        return "no signal";
    char buf[32];
    std::snprintf(buf, sizeof buf, "signal %.1f dBFS", dbfs);
    return buf;
}

std::string linesText(int first, int count)
{
    if (count == 1)
        return "line " + std::to_string(first);
    return "lines " + std::to_string(first) + " to " + std::to_string(first + count - 1);
}

// What opening the source shows now, when no program holds it.
std::string probe(const SourceSpec& spec, int& channels)
{
    std::string why;
    if (spec.kind == SourceSpec::Kind::File) {
        SoundFile f = openSoundFile(spec.name, why);
        if (f.file == nullptr)
            return "the file cannot be used: " + why;
        sf_close(f.file);
        channels = f.format.channels;
        char seconds[32];
        // The length is frames divided by rate: 80000 frames at 8000 Hz give "10.0 s".
        std::snprintf(seconds, sizeof seconds, "%.1f s",
                      static_cast<double>(f.frames) / f.format.rate);
        return "the file is there: " + formatText(f.format) + ", " + seconds;
    }
    auto src = makeAlsaSource(spec.name, spec.channels);
    if (!src->open(why))
        return "the device cannot be opened: " + why;
    channels = src->format().channels;
    std::string text = "the device opens: " + formatText(src->format());
    src->close();
    return text;
}

} // namespace

std::string formatStatus(long pid, const std::vector<SourceStatus>& sources)
{
    std::ostringstream out;
    out << kMagic << "\npid " << pid << "\n";
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const SourceStatus& s = sources[i];
        out << "source\t" << i << '\t' << statusField(s.source) << '\t' << stateName(s.state)
            << '\t' << static_cast<long>(s.format.rate) << '\t' << s.format.channels << '\t'
            << statusField(s.format.sampleFormat) << '\t' << s.lines << '\t'
            << statusField(s.lastError) << '\n';
        for (const LineLevel& l : s.levels) {
            // Levels travel as whole hundredths of a dB, so toLong can read them: -23.456 is
            // written as -2346 and read back as -23.46. Infinite, NaN and very low levels become
            // -20000, because lround has no usable result for the first two.
            const long centi = std::isfinite(l.levelDbfs) && l.levelDbfs > -200
                                   ? std::lround(l.levelDbfs * 100)
                                   : -20000;
            out << "line\t" << centi << '\t' << l.calls << '\t' << l.overflowed << '\n';
        }
    }
    return out.str();
}

// On false, pid and sources may already be partly filled, so their contents count only after true.
bool parseStatus(const std::string& text, long& pid, std::vector<SourceStatus>& sources)
{
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kMagic)
        return false;
    if (!std::getline(in, line) || !line.starts_with("pid ") || !toLong(line.substr(4), pid))
        return false;
    sources.clear();
    while (std::getline(in, line)) {
        const auto f = splitTabs(line);
        long a = 0, b = 0, c = 0;
        // The nine fields are those of the source row in formatStatus. The index in f[1] is not
        // read; the order of the rows gives the position.
        if (f.size() == 9 && f[0] == "source") {
            SourceStatus s;
            s.source = f[2];
            s.state = stateFromName(f[3]);
            long lines = 0;
            // The line count is bounded here because it limits how many level rows the source may
            // have below.
            if (!toLong(f[4], a) || !toLong(f[5], b) || !toLong(f[7], lines) || lines < 0 ||
                lines > kMaxChannels)
                return false;
            s.format.rate = static_cast<double>(a);
            s.format.channels = static_cast<int>(b);
            s.format.sampleFormat = f[6];
            s.lines = static_cast<int>(lines);
            s.lastError = f[8];
            sources.push_back(std::move(s));
        } else if (f.size() == 4 && f[0] == "line" && !sources.empty() &&
                   sources.back().levels.size() < static_cast<std::size_t>(sources.back().lines) &&
                   toLong(f[1], a) && toLong(f[2], b) && toLong(f[3], c)) {
            // Reached only when a source row came before and has fewer levels than its line count.
            // A source with too few level rows is still accepted.
            sources.back().levels.push_back({static_cast<double>(a) / 100.0,
                                             static_cast<uint64_t>(b), static_cast<uint64_t>(c)});
        } else {
            return false;
        }
    }
    return true;
}

std::string statusReport(const std::vector<SourceSpec>& sources, const std::string& folder)
{
    const auto seen =
        liveStatuses<std::vector<SourceStatus>>(folder, kStatusKind, 262144, parseStatus);
    std::ostringstream out;
    // Number of the first box line of the current source, added up in setting order as in
    // AudioBackend::init: after a source with 2 lines the next one starts at 2.
    int firstLine = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const std::string text = describe(sources[i]);
        const SourceStatus* best = nullptr;
        long bestPid = 0;
        // Several programs may list the same source. The first match is kept unless it is not open
        // and a later one is, so an open source wins over one that is down. best points into seen,
        // which must outlive its use.
        for (const auto& [pid, statuses] : seen)
            for (const SourceStatus& src : statuses)
                if (src.source == text && (best == nullptr || (src.state == SourceState::Open &&
                                                               best->state != SourceState::Open))) {
                    best = &src;
                    bestPid = pid;
                }
        out << "source " << i << ": " << text << ": ";
        if (best == nullptr) {
            // A source without a fixed count takes one line if the probe fails, so the numbers
            // after it can still be given.
            int channels = sources[i].channels > 0 ? sources[i].channels : 1;
            const std::string now = probe(sources[i], channels);
            // A count from the setting overrides what the probe found: "hw:1,0@4" takes four lines
            // even if the device opens with two.
            if (sources[i].channels > 0)
                channels = sources[i].channels;
            out << "no program has the box open (" << now << "); " << linesText(firstLine, channels)
                << "\n";
            firstLine += channels;
            continue;
        }
        out << stateName(best->state);
        // A rate of 0 means there is no format to show.
        if (best->format.rate > 0)
            out << ", " << formatText(best->format);
        out << "; " << linesText(firstLine, best->lines)
            << "; last error: " << (best->lastError.empty() ? "none" : best->lastError)
            << " (program " << bestPid << ")\n";
        for (std::size_t l = 0; l < best->levels.size(); ++l) {
            const LineLevel& lv = best->levels[l];
            out << "  line " << firstLine + static_cast<int>(l) << ": " << levelText(lv.levelDbfs)
                << ", " << lv.calls << (lv.calls == 1 ? " number" : " numbers");
            // With 4 lines on an open source that delivers 2 channels, the third and fourth get
            // this note.
            if (static_cast<int>(l) >= best->format.channels && best->state == SourceState::Open)
                out << ", no such channel on the source";
            if (lv.overflowed)
                out << ", " << lv.overflowed << " unread numbers dropped";
            out << "\n";
        }
        // Advances by the line count, not by levels.size(), which may be smaller in an accepted
        // file.
        firstLine += best->lines;
    }
    return out.str();
}

} // namespace cidbox::audio
