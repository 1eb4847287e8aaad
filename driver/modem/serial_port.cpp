// SPDX-License-Identifier: MIT
#include "serial_port.h"

#include "core/errno_text.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace cidbox::modem {
namespace {

OpenResult fail(OpenResult& port, int error, const std::string& what)
{
    if (port.fd >= 0)
        closeModemPort(port);
    OpenResult r;
    r.error = error;
    r.what = what + ": " + errnoText(error);
    return r;
}

} // namespace

OpenResult openModemPort(const std::string& path)
{
    OpenResult port;
    port.fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (port.fd < 0) {
        port.fd = -1;
        return fail(port, errno, "cannot open " + path);
    }
    const int fd = port.fd;
    if (!::isatty(fd))
        return fail(port, ENOTTY, path + " is not a serial device");
    // Before anything changes it: a session's terminal is no modem.
    if (const pid_t session = ::tcgetsid(fd); session >= 0)
        return fail(port, EBUSY,
                    path + (session == ::getsid(0)
                                ? " is the terminal this program runs in, not a modem"
                                : " is the terminal of a login session, not a modem"));
    // Another program (a terminal, ModemManager, a second copy of ours)
    // talking to the same modem would garble both conversations.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(port, errno == EWOULDBLOCK ? EBUSY : errno,
                    path + " is in use by another program");
    if (::ioctl(fd, TIOCEXCL) != 0)
        return fail(port, errno, "cannot lock " + path);

    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return fail(port, errno, "cannot read settings of " + path);
    port.before = tio;
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // VMIN 1: with O_NONBLOCK an empty read then fails with EAGAIN, so a
    // read of 0 bytes always means the device hung up.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    // Every modem since V.34 autobauds up to 115200 from the "AT"; USB
    // modems ignore the rate. The fastest common rate keeps the caller-ID
    // text short on the wire.
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        return fail(port, errno, "cannot set up " + path);

    // Modems ignore commands while DTR is low; not every device has the lines.
    int bits = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(fd, TIOCMBIS, &bits);
    ::tcflush(fd, TCIOFLUSH);
    return port;
}

void closeModemPort(const OpenResult& port)
{
    if (port.fd < 0)
        return;
    // The settings and the exclusive flag belong to the terminal, not to
    // this descriptor: left as we set them, they outlive the close (and with
    // the flag every later open by an ordinary user fails with EBUSY; root
    // is let through, so only users see it).
    if (port.before)
        (void)::tcsetattr(port.fd, TCSANOW, &*port.before);
    (void)::ioctl(port.fd, TIOCNXCL);
    ::close(port.fd);
}

std::string permissionAdvice(const std::string& path)
{
    std::string groupName = "dialout";
    bool groupMayOpen = true;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        // Reader threads may ask at the same time: the reentrant form.
        struct group gr {};
        struct group* found = nullptr;
        char buf[4096];
        if (::getgrgid_r(st.st_gid, &gr, buf, sizeof buf, &found) == 0 && found && found->gr_name)
            groupName = found->gr_name;
        groupMayOpen = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP) && st.st_gid != 0;
    }
    const std::string head = "cidbox: no permission to open the modem " + path + "; ";
    if (!groupMayOpen)
        return head + "only its owner may open it: give it to the group dialout with a udev rule "
                      "(GROUP=\"dialout\", MODE=\"0660\") and add yourself to that group "
                      "(sudo usermod -aG dialout $USER), then log out and in again";
    return head + "add yourself to the group " + groupName + " (sudo usermod -aG " + groupName +
           " $USER), then log out and in again";
}

bool writeCommand(int fd, const std::string& text, int wakeFd)
{
    std::size_t done = 0;
    int waits = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && waits++ < 10) {
            pollfd p[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
            (void)::poll(p, wakeFd >= 0 ? 2 : 1, 50);
            if (p[1].revents & POLLIN)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

} // namespace cidbox::modem
