// SPDX-License-Identifier: MIT
// What a reading process knows of its box on the broker, for
// `cidbox status`, which runs in another process: each process reading an
// mqtt: box keeps a small JSON file mqtt-PID.status in the private runtime
// folder ($XDG_RUNTIME_DIR/cidbox, or ${TMPDIR:-/tmp}/cidbox-UID), mode
// 0600, replaced whole at each change and removed at BX_Free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cidbox::mqtt {

struct ReaderStatus {
    std::string url;
    bool connected = false;
    bool subscribed = false;
    std::string error; // the last problem with the broker, "" when none
    bool stateKnown = false;
    bool online = false;
    int lines = 0;
    std::vector<bool> lineErrors;
    uint64_t received = 0;   // calls taken into the queues
    uint64_t duplicates = 0; // calls seen before (sent again after a reconnect)
    uint64_t overflowed = 0; // the oldest number of a full queue, dropped
    uint64_t droppedOversized = 0;
    uint64_t droppedNotJson = 0;
    uint64_t droppedWrongFields = 0;
};

std::string formatReaderStatus(long pid, const ReaderStatus& s);
bool parseReaderStatus(const std::string& text, long& pid, ReaderStatus& s);

// The kind of the status files (core/status_files.h): mqtt-PID.status.
inline constexpr std::string_view kStatusKind = "mqtt";

// The report `cidbox status` prints for the box at `url`: one block per
// live process reading it, or that none does.
std::string readerStatusReport(const std::string& url, const std::string& folder);

} // namespace cidbox::mqtt
