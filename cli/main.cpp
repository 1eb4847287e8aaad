// cidbox: drives the simulated caller-ID box, watches the configured box,
// and shows the device setting in force.
#include "args.h"
#include "commands.h"

#include "core/diag.h"

#include <cstdio>
#include <exception>

namespace cidbox::cli {

const char* const kMainUsage =
    "Usage: cidbox COMMAND [ARGS]\n"
    "The caller-ID box kit's command.\n"
    "\n"
    "Commands:\n"
    "  sim call LINE NUMBER   a call comes in on the simulated box\n"
    "  sim unplug | plug      unplugs or plugs in the simulated box\n"
    "  sim lines N            sets the simulated model's line count (1, 2, 4, 16)\n"
    "  sim demo               places plausible calls until stopped\n"
    "  sim status             shows the simulated box\n"
    "  monitor [--json]       prints the calls the configured box reports\n"
    "  status                 shows the device setting in force and its box\n"
    "  decode [--json] [--all] FILE...   decodes caller-ID in sound files\n"
    "\n"
    "The library reads the device setting from CIDBOX_DEVICE, else from the file\n"
    "$XDG_CONFIG_HOME/cidbox/device (default ~/.config/cidbox/device), else uses sim.\n"
    "Values: sim, modem:PATH[,PATH...], audio:SOURCE[;SOURCE...] where a SOURCE is an\n"
    "ALSA capture device (default, hw:1,0, plughw:CARD=Device,DEV=0) or file:PATH;\n"
    "sources are separated by ';' (ALSA names hold commas). Use COMMAND --help for\n"
    "details.\n";

} // namespace cidbox::cli

int main(int argc, char** argv)
{
    using namespace cidbox::cli;
    const Args args(argv + 1, argv + argc);
    try {
        if (args.empty()) {
            std::fputs(kMainUsage, stderr);
            return kExitUsage;
        }
        const Args rest(args.begin() + 1, args.end());
        if (isHelp(args[0])) {
            std::fputs(kMainUsage, stdout);
            return kExitOk;
        }
        if (args[0] == "sim")
            return runSim(rest);
        if (args[0] == "monitor")
            return runMonitor(rest);
        if (args[0] == "status")
            return runStatus(rest);
        if (args[0] == "decode")
            return runDecode(rest);
        throw UsageError("unknown command \"" + std::string(args[0]) + "\" (see cidbox --help)");
    } catch (const UsageError& e) {
        cidbox::reportAlways(e.what());
        return kExitUsage;
    } catch (const std::exception& e) {
        cidbox::reportAlways(e.what());
        return kExitFailed;
    }
}
