// SPDX-License-Identifier: MIT
// A modem transcript kept as a data file: what a modem printed around calls,
// with a header naming the device, where the shape comes from and the
// numbers a line must deliver. The format (see transcripts/README.md):
//
//   # device: Conexant HSF USB modem (CX93010)
//   # source: the formatted caller-ID report in the chip's AT command manual
//   # expect: 5551212            (one line per call, in order; or "none")
//   # modem: numeric no-echo     (optional: the fake modem's stored profile)
//   RING\r\n                     (bytes, escaped; the file's own line ends are not data)
//   @pause 200                   (silence before the next bytes)
//   cidbox: modem /dev/ttyACM0: read after 180 ms: NMBR = 555\r\n
//                                (a line of a CIDBOX_DEBUG=1 capture, as printed)
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cidbox::modem::testkit {

struct TranscriptChunk {
    std::string bytes;
    int pauseBeforeMs = 0; // silence before these bytes
};

struct TranscriptFile {
    std::string name; // the file name without .txt
    std::string device;
    std::string source;
    std::vector<std::string> expect; // numbers, in order
    std::vector<std::string> modem;  // words of the fake modem's profile
    std::vector<TranscriptChunk> chunks;
};

// Pauses in a debug capture longer than this replay as this: still longer
// than any rule of the reader (the 8 s call gap), yet no test waits minutes.
inline constexpr int kMaxReplayPauseMs = 9000;

// ERROR says why TEXT is no transcript (missing header line, bad escape).
std::optional<TranscriptFile> parseTranscript(std::string_view text, std::string& error);
std::optional<TranscriptFile> readTranscript(const std::string& path, std::string& error);

// The transcript files of a folder, sorted by name.
std::vector<std::string> transcriptPaths(const std::string& folder);

// A test name for the transcript at `path`: its file name without .txt,
// every character but letters and digits made '_'.
std::string transcriptTestName(const std::string& path);

} // namespace cidbox::modem::testkit
