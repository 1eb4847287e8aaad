// SPDX-License-Identifier: MIT
// The modem backend with its timings open to tests (short back-off and
// time-outs make fault tests take milliseconds instead of seconds).
#pragma once

#include "modem_backend.h"
#include "modem_line.h"

namespace cidbox::modem {

std::unique_ptr<Backend> makeModemBackendWith(const std::vector<std::string>& devices,
                                              const Timings& timings);

} // namespace cidbox::modem
