// SPDX-License-Identifier: MIT
// Opening a modem's serial device the way the reader needs it.
#pragma once

#include <optional>
#include <string>
#include <termios.h>

namespace cidbox::modem {

struct OpenResult {
    int fd = -1;                   // >= 0 on success
    int error = 0;                 // errno of the step that failed
    std::string what;              // "cannot open /dev/ttyACM0: No such file or directory"
    std::optional<termios> before; // the port's settings as we found them
};

// Opens PATH read-write, non-blocking, not as controlling terminal, and
// refuses a terminal that is some session's controlling terminal (this
// program's own, /dev/tty, or one someone is logged in on: no modem is
// either, and setting it raw would wreck that session). Then sets it up: raw 8N1 at 115200 bit/s,
// modem control lines ignored (CLOCAL), no RTS/CTS and no XON/XOFF flow control, DTR and RTS
// raised, exclusive use (TIOCEXCL and an advisory lock that other serial tools honour).
OpenResult openModemPort(const std::string& path);

// Closes a port from openModemPort as it was found: its settings put back,
// its exclusive use cleared.
void closeModemPort(const OpenResult& port);

// The one-time message for a device the user may not open, with the remedy.
std::string permissionAdvice(const std::string& path);

// Writes all of TEXT (a command and its CR); false when the device is gone,
// does not take it within half a second, or WAKE_FD becomes readable (the
// reader is being stopped).
bool writeCommand(int fd, const std::string& text, int wakeFd);

} // namespace cidbox::modem
