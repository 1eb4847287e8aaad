// SPDX-License-Identifier: MIT
// The box is read through the five operations of libcidbox.so.1 like
// `cidbox monitor` does, only faster (every millisecond while calls come,
// every 10 ms when quiet) and every line at every poll, so that each
// line's error is known.
#include "publish.h"

#include "app.h"
#include "args.h"

#include "monitor_output.h"
#include "outbox.h"
#include "publisher.h"
#include "stop_signal.h"

#include "cidbox.h"
#include "mqtt/messages.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace cidbox::cli {
namespace {

// Polls the lines of the box and hands every number read to a Publisher, which writes it to the
// outbox before it sends it. The options are turned into a broker address first, then the settings
// are read and the outbox is opened, and only then is the box initialised, so an error in the
// earlier steps needs no clean-up of the box. The outbox outlives the Publisher, which holds a
// reference to it. At the end the Publisher is stopped before the box is freed, and what the
// broker has not acknowledged stays in the outbox.
constexpr double kBusyPollSeconds = 0.001;
constexpr double kQuietPollSeconds = 0.01;
constexpr auto kBusyFor = std::chrono::seconds(2);
constexpr auto kStopPatience = std::chrono::milliseconds(2000);

// Answers the first label of the host name: "den.example" gives "den". A name that begins with a
// dot is kept whole, since cutting there would leave nothing.
std::string hostName()
{
    // The zeroed buffer and the length of one byte less keep the name terminated even when it is
    // cut short.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0')
        return "cidbox";
    std::string h = host;
    if (const size_t dot = h.find('.'); dot != std::string::npos && dot > 0)
        h.resize(dot);
    return h;
}

} // namespace

const char* const kPublishNotes =
    "Reads the configured box (as cidbox monitor does) and publishes it on an MQTT broker:\n"
    "each call as JSON on PREFIX/NAME/line/N/call (QoS 1), the box's state on\n"
    "PREFIX/NAME/state (retained; a last will marks it offline).\n"
    "The user name and password come from CIDBOX_MQTT_USERNAME and CIDBOX_MQTT_PASSWORD, or\n"
    "from the file CIDBOX_MQTT_CREDENTIALS (default $XDG_CONFIG_HOME/cidbox/mqtt-credentials):\n"
    "user name on the first line, password on the second, mode 0600. Never on the command line.\n"
    "Stops on Ctrl-C or SIGTERM.";

// Throws UsageError at the first bad part, in the order broker, prefix, name, before any file or
// box is opened.
mqtt::BoxAddress publishAddress(const PublishOptions& options)
{
    std::string why;
    auto broker = mqtt::parseBroker(options.broker, &why);
    if (!broker)
        throw UsageError("--broker \"" + options.broker + "\" cannot be used: " + why);
    mqtt::BoxAddress box;
    box.broker = *broker;
    box.prefix = options.prefix;
    box.name = options.box ? *options.box : hostName();
    if (!mqtt::checkPrefix(box.prefix, &why))
        throw UsageError("--topic \"" + box.prefix + "\" cannot be used: " + why);
    // The host name can fail this check too, so the message tells which of the two sources the
    // name came from.
    if (!mqtt::checkName(box.name, &why))
        throw UsageError((options.box ? "--box \"" : "the host name \"") + box.name +
                         "\" cannot be used as the box name: " + why);
    return box;
}

int publishBox(const PublishOptions& options)
{
    const mqtt::BoxAddress box = publishAddress(options);
    std::string why;
    auto settings = mqtt::readClientSettings(&why);
    if (!settings) {
        std::fprintf(stderr, "cidbox publish: %s\n", why.c_str());
        return kExitFailed;
    }
    // The command line wins over the CA file found with the client settings.
    if (!options.caFile.empty())
        settings->caFile = options.caFile;
    const std::string outboxPath =
        options.outbox.empty() ? defaultOutboxPath(box.prefix, box.name) : options.outbox;
    auto outbox = Outbox::open(outboxPath, &why);
    if (!outbox) {
        std::fprintf(stderr, "cidbox publish: %s\n", why.c_str());
        return kExitFailed;
    }

    installStopHandlers();
    BX_Init();
    BX_SetType(CIDBOX_TYPE_LX4_KA4_LX16_KA16);
    // A count of 0 or less becomes 1, so at least one line is polled and the vector sizes below
    // are never negative.
    auto clampLines = [](int32_t n) {
        return n < 1 ? 1 : (n > mqtt::kMaxLines ? mqtt::kMaxLines : n);
    };
    int lines = clampLines(BX_GetCount());
    std::fprintf(stderr, "cidbox publish: %d line%s, to %s as %s/%s; outbox %s (%zu waiting)\n",
                 lines, lines == 1 ? "" : "s", box.broker.url().c_str(), box.prefix.c_str(),
                 box.name.c_str(), outbox->path().c_str(), outbox->waiting());
    std::fflush(stderr);

    PublisherOptions po;
    po.box = box;
    po.settings = *settings;
    po.haDiscovery = options.haDiscovery;
    Publisher publisher(po, *outbox, lines);
    if (!publisher.start(&why)) {
        std::fprintf(stderr, "cidbox publish: %s\n", why.c_str());
        BX_Free();
        return kExitFailed;
    }

    uint64_t givenUp = outbox->givenUp();
    // Set back by the whole busy period, so that the loop starts at the quiet pace until a first
    // number comes.
    auto lastCall = std::chrono::steady_clock::now() - kBusyFor;
    std::vector<bool> errors(static_cast<size_t>(lines), false);
    while (!stopRequested()) {
        // The count is read again at each round because it may change while running. The errors
        // start from false each time, so a line counts as failing only while its latest poll
        // failed.
        lines = clampLines(BX_GetCount());
        errors.assign(static_cast<size_t>(lines), false);
        for (int32_t line = 0; line < lines; ++line) {
            char buffer[CIDBOX_BUFFER_SIZE] = {};
            // Below 0 is an error on the line, 0 means no number, and above 0 is the length of the
            // number.
            const int32_t r = BX_ReceiveCID(line, buffer);
            if (r < 0) {
                errors[static_cast<size_t>(line)] = true;
            } else if (r > 0) {
                // The number is taken by its length, cut to CIDBOX_NUMBER_MAX, and not up to a
                // terminating zero.
                const std::string number(
                    buffer, static_cast<size_t>(r < CIDBOX_NUMBER_MAX ? r : CIDBOX_NUMBER_MAX));
                // Set before the number is checked, so a rejected one also keeps the fast pace.
                lastCall = std::chrono::steady_clock::now();
                if (!mqtt::deliverableNumber(number)) {
                    std::fprintf(stderr,
                                 "cidbox publish: line %d gave \"%s\", which is no caller-ID "
                                 "number; not sent\n",
                                 line, escapeNumber(number, false).c_str());
                    // The rejected number never reaches the outbox, so it uses no sequence number;
                    // the other lines are still polled in this round.
                    continue;
                }
                publisher.addCall(line, number, monitorNow().iso);
            }
        }
        // Called at every round; setState itself drops a state equal to the last one, so this does
        // not flood the broker.
        publisher.setState(lines, errors);
        // Compared with the last reported total, so several calls given up in one round make one
        // message.
        if (outbox->givenUp() != givenUp) {
            givenUp = outbox->givenUp();
            std::fprintf(
                stderr,
                "cidbox publish: the outbox is full (%zu calls); the oldest waiting calls are "
                "given up (%llu so far)\n",
                Outbox::kBound, static_cast<unsigned long long>(givenUp));
        }
        // A number read 1.5 s ago keeps the 1 ms pace; after 2 s without one the pause is 10 ms.
        const bool busy = std::chrono::steady_clock::now() - lastCall < kBusyFor;
        sleepUnlessSignalled(busy ? kBusyPollSeconds : kQuietPollSeconds);
    }
    // Waits up to kStopPatience for acknowledgements. Calls still waiting afterwards are not a
    // failure: the exit status is kExitOk all the same.
    publisher.stop(kStopPatience);
    BX_Free();
    std::fprintf(stderr, "cidbox publish: stopped; %zu calls wait in the outbox\n",
                 outbox->waiting());
    return kExitOk;
}

void addPublishCommand(CLI::App& app, Action& action)
{
    struct Options {
        PublishOptions publish;
        std::string box;
        CLI::Option* boxOption = nullptr;
    };
    // The parser writes into these fields after this function has returned, so the callback shares
    // ownership to keep them alive.
    auto o = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand("publish", "puts the configured box on an MQTT broker");
    cmd->add_option("--broker", o->publish.broker,
                    "the broker, mqtt://HOST[:PORT] or mqtts://HOST[:PORT]")
        ->type_name("URL")
        ->required();
    o->boxOption =
        cmd->add_option("--box", o->box, "the box's name on the broker (default: the host name)")
            ->type_name("NAME");
    cmd->add_option("--topic", o->publish.prefix, "the topic prefix (default: cidbox)")
        ->type_name("PREFIX");
    cmd->add_flag("--ha-discovery", o->publish.haDiscovery,
                  "also publish Home Assistant's discovery config (a sensor and an\n"
                  "event entity per line)");
    cmd->add_option("--cafile", o->publish.caFile,
                    "CA certificates for mqtts:// (default: CIDBOX_MQTT_CAFILE, else the\n"
                    "system's)")
        ->type_name("FILE");
    cmd->add_option("--outbox", o->publish.outbox,
                    "where calls wait for the broker (default:\n"
                    "$XDG_STATE_HOME/cidbox/outbox-PREFIX-NAME); at most 10000 calls")
        ->type_name("FILE");
    cmd->footer(kPublishNotes);
    cmd->callback(then(action, [o] {
        // Copied only when the option was given, so that an empty --box is checked as a name and
        // not silently replaced by the host name.
        if (o->boxOption->count() > 0)
            o->publish.box = o->box;
        return publishBox(o->publish);
    }));
}

} // namespace cidbox::cli
