// Opening a modem's serial device the way the reader needs it.
#pragma once

#include <string>

namespace cidbox::modem {

struct OpenResult {
    int fd = -1;        // >= 0 on success
    int error = 0;      // errno of the step that failed
    std::string what;   // "cannot open /dev/ttyACM0: No such file or directory"
};

// Opens PATH read-write, non-blocking, not as controlling terminal, and
// sets it up: raw 8N1 at 115200 bit/s, modem control lines ignored
// (CLOCAL), no RTS/CTS and no XON/XOFF flow control, DTR and RTS raised,
// exclusive use (TIOCEXCL and an advisory lock that other serial tools
// honour).
OpenResult openModemPort(const std::string& path);

// Closes a port from openModemPort, clearing its exclusive use first.
void closeModemPort(int fd);

// The one-time message for a device the user may not open, with the remedy.
std::string permissionAdvice(const std::string& path);

// Writes all of TEXT (a command and its CR); false when the device is gone,
// does not take it within half a second, or WAKE_FD becomes readable (the
// reader is being stopped).
bool writeCommand(int fd, const std::string& text, int wakeFd);

}  // namespace cidbox::modem
