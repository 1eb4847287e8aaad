// SPDX-License-Identifier: MIT
// libFuzzer target for what a reader takes from the network: the call and
// state payloads, and the topic of a call. A sound call never holds a
// number a program could not take.
#include "mqtt/messages.h"
#include "mqtt/mqtt_address.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    cidbox::mqtt::CallMessage call;
    const int line = size == 0 ? 0 : data[0] % 16;
    if (cidbox::mqtt::decodeCall(text, line, call) == cidbox::mqtt::Drop::None) {
        if (call.number.empty() || call.number.size() > cidbox::mqtt::kMaxNumber ||
            call.line != line || call.seq == 0 || !cidbox::mqtt::deliverableNumber(call.number))
            std::abort();
        cidbox::mqtt::CallMessage again;
        if (cidbox::mqtt::decodeCall(cidbox::mqtt::encodeCall(call), line, again) !=
                cidbox::mqtt::Drop::None ||
            again.number != call.number || again.seq != call.seq)
            std::abort();
    }
    cidbox::mqtt::StateMessage state;
    if (cidbox::mqtt::decodeState(text, state) == cidbox::mqtt::Drop::None &&
        (state.lines < 1 || state.lines > cidbox::mqtt::kMaxLines ||
         state.errors.size() != static_cast<size_t>(state.lines)))
        std::abort();
    cidbox::mqtt::BoxAddress box;
    box.prefix = "cidbox";
    box.name = "shop";
    if (auto l = cidbox::mqtt::lineOfCallTopic(box, text);
        l && (*l < 0 || *l >= cidbox::mqtt::kMaxLines))
        std::abort();
    std::string why;
    if (auto b = cidbox::mqtt::parseBoxUrl(text, &why)) {
        if (b->prefix.empty() || b->name.empty() || b->name.find('/') != std::string::npos)
            std::abort();
    }
    return 0;
}
