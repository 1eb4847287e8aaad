// SPDX-License-Identifier: MIT
// All of the test helpers at once: the core and the desktop part.
#pragma once

#include <cidbox_test/atspi.h>
#include <cidbox_test/call_log.h>
#include <cidbox_test/dlopen_probe.h>
#include <cidbox_test/environment.h>
#include <cidbox_test/paths.h>
#include <cidbox_test/process.h>
#include <cidbox_test/program_env.h>
#include <cidbox_test/temp_dir.h>
#include <cidbox_test/wait.h>
#include <cidbox_test/x11.h>
#include <cidbox_test/xvfb.h>
