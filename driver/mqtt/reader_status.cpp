// SPDX-License-Identifier: MIT
#include "mqtt/reader_status.h"

#include "core/status_files.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace cidbox::mqtt {
namespace {

using nlohmann::json;

constexpr const char* kMagic = "cidbox-mqtt-status 1";

} // namespace

std::string formatReaderStatus(long pid, const ReaderStatus& s)
{
    json j = {{"format", kMagic},
              {"pid", pid},
              {"url", s.url},
              {"connected", s.connected},
              {"subscribed", s.subscribed},
              {"error", s.error},
              {"state_known", s.stateKnown},
              {"online", s.online},
              {"lines", s.lines},
              {"line_errors", s.lineErrors},
              {"received", s.received},
              {"duplicates", s.duplicates},
              {"overflowed", s.overflowed},
              {"dropped_oversized", s.droppedOversized},
              {"dropped_not_json", s.droppedNotJson},
              {"dropped_wrong_fields", s.droppedWrongFields}};
    return j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

bool parseReaderStatus(const std::string& text, long& pid, ReaderStatus& s)
{
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || j.value("format", "") != kMagic)
        return false;
    try {
        pid = j.at("pid").get<long>();
        s.url = j.at("url").get<std::string>();
        s.connected = j.at("connected").get<bool>();
        s.subscribed = j.at("subscribed").get<bool>();
        s.error = j.at("error").get<std::string>();
        s.stateKnown = j.at("state_known").get<bool>();
        s.online = j.at("online").get<bool>();
        s.lines = j.at("lines").get<int>();
        s.lineErrors = j.at("line_errors").get<std::vector<bool>>();
        s.received = j.at("received").get<uint64_t>();
        s.duplicates = j.at("duplicates").get<uint64_t>();
        s.overflowed = j.at("overflowed").get<uint64_t>();
        s.droppedOversized = j.at("dropped_oversized").get<uint64_t>();
        s.droppedNotJson = j.at("dropped_not_json").get<uint64_t>();
        s.droppedWrongFields = j.at("dropped_wrong_fields").get<uint64_t>();
    } catch (const json::exception&) {
        return false;
    }
    return true;
}

std::string readerStatusReport(const std::string& url, const std::string& folder)
{
    std::ostringstream out;
    int shown = 0;
    for (const auto& [pid, s] :
         liveStatuses<ReaderStatus>(folder, kStatusKind, 65536, parseReaderStatus)) {
        if (s.url != url)
            continue;
        ++shown;
        out << "process " << pid << ": ";
        if (s.connected && s.subscribed)
            out << "connected to the broker";
        else if (s.connected)
            out << "connected, not subscribed";
        else
            out << "not connected to the broker";
        if (!s.error.empty())
            out << " (" << s.error << ")";
        out << "\n";
        if (!s.stateKnown)
            out << "  box: no state received yet\n";
        else
            out << "  box: " << (s.online ? "online" : "offline") << ", " << s.lines
                << (s.lines == 1 ? " line" : " lines") << "\n";
        for (size_t i = 0; i < s.lineErrors.size(); ++i)
            if (s.lineErrors[i])
                out << "  line " << i << ": box error\n";
        out << "  calls received " << s.received << ", sent twice and dropped " << s.duplicates
            << ", lost to a full queue " << s.overflowed << "\n";
        out << "  payloads dropped: " << s.droppedOversized << " oversized, " << s.droppedNotJson
            << " not JSON, " << s.droppedWrongFields << " with wrong fields\n";
    }
    if (shown == 0)
        out << "no program has the box open\n";
    return out.str();
}

} // namespace cidbox::mqtt
