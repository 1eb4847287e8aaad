// SPDX-License-Identifier: MIT
// All of the test helpers at once.
#pragma once

#include "atspi.h"
#include "call_log.h"
#include "environment.h"
#include "paths.h"
#include "process.h"
#include "program_env.h"
#include "temp_dir.h"
#include "wait.h"
#include "x11.h"
#include "xvfb.h"
