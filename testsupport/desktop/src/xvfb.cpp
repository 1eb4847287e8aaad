// SPDX-License-Identifier: MIT
#include <cidbox_test/errno_text.h>
#include <cidbox_test/xvfb.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace cidbox::test {

namespace {

// Starts a private Xvfb for one test and stops it with the object that owns it. The constructor
// passes the server the write end of a pipe, waits up to 20 seconds for the display number and
// turns it into ":N". XvfbTest creates such a server in SetUp() and drops it in TearDown().
std::string findXvfb()
{
    for (const char* p : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
        if (::access(p, X_OK) == 0)
            return p;
    return {};
}

} // namespace

bool Xvfb::available()
{
    return !findXvfb().empty();
}

Xvfb::Xvfb(const std::string& screen)
{
    const std::string exe = findXvfb();
    if (exe.empty())
        throw std::runtime_error("Xvfb is not installed");
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + errnoText(errno));
    Environment env;
    env.inherit("PATH");
    ProcessOptions opts;
    // Both ends are close-on-exec; only the write end is passed on, under the number named after
    // -displayfd.
    opts.inheritFds = {fds[1]};
    try {
        server_.emplace(std::vector<std::string>{exe, "-displayfd", std::to_string(fds[1]),
                                                 "-screen", "0", screen, "-nolisten", "tcp",
                                                 "-noreset"},
                        env, opts);
    } catch (...) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw;
    }
    ::close(fds[1]);
    // Xvfb writes the display number once it takes connections.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The number may come in pieces, such as "1" and then "07\n"; only the newline shows that it
    // is complete.
    while (number.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fds[0], POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left.count()));
        // A signal interrupted the wait; the next round works out the time left anew.
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        char buf[32];
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        // This process has closed its own write end, so a server that dies early gives end of file
        // here instead of a full wait.
        if (n <= 0)
            break;
        number.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
        number.pop_back();
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        // Read before the reset, which destroys the process.
        std::string err = server_->stderrText();
        server_.reset();
        throw std::runtime_error("Xvfb did not start: " + err);
    }
    display_ = ":" + number;
}

Xvfb::~Xvfb()
{
    // SIGTERM lets it remove its lock file and socket.
    if (server_)
        server_->stop(std::chrono::milliseconds(3000));
}

void XvfbTest::SetUp()
{
    // The skip returns from here with xvfb_ still null, so a derived SetUp() must check
    // IsSkipped() before using display().
    if (!Xvfb::available())
        GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb); test needs an X display";
    xvfb_ = std::make_unique<Xvfb>();
}

void XvfbTest::TearDown()
{
    xvfb_.reset();
}

} // namespace cidbox::test
