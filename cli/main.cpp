// SPDX-License-Identifier: MIT
// cidbox: drives the simulated caller-ID box, watches the configured box,
// and shows the device setting in force.
#include "app.h"

int main(int argc, char** argv)
{
    return cidbox::cli::runCommandLine(argc, argv);
}
