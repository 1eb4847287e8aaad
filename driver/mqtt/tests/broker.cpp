// SPDX-License-Identifier: MIT
#include "broker.h"

#include <cidbox_test/environment.h>
#include <cidbox_test/wait.h>

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace cidbox::mqtt::testkit {
namespace {

using namespace std::chrono_literals;
using cidbox::test::Environment;
using cidbox::test::Process;

bool onPath(const char* program)
{
    Process p({"sh", "-c", std::string("command -v ") + program}, Environment::current());
    auto s = p.waitExit(10s);
    return s && s->ok();
}

int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("no free loopback port");
    ::close(fd);
    return ntohs(a.sin_port);
}

bool accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// True when process `pid` itself holds the socket listening on loopback
// `port`: another test's broker may have taken a port this one was given
// (the port is free when it is picked, not when mosquitto binds it).
bool listensOn(int pid, int port)
{
    std::set<std::string> inodes;
    std::ifstream tcp("/proc/net/tcp");
    std::string text;
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::getline(tcp, text); // the heading
    while (std::getline(tcp, text)) {
        std::istringstream words(text);
        std::string slot, localAddr, remote, st, queues, timer, retr, uid, timeout, inode;
        if (words >> slot >> localAddr >> remote >> st >> queues >> timer >> retr >> uid >>
                timeout >> inode &&
            localAddr == local && st == "0A")
            inodes.insert("socket:[" + inode + "]");
    }
    std::error_code ec;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const auto target = std::filesystem::read_symlink(fd.path(), ec);
        if (!ec && inodes.count(target.string()) != 0)
            return true;
    }
    return false;
}

std::vector<std::string> clientArgs(const Broker& b)
{
    return {"-h", "127.0.0.1", "-p", std::to_string(b.port())};
}

} // namespace

bool Broker::available()
{
    return onPath("mosquitto") && onPath("mosquitto_sub") && onPath("mosquitto_passwd");
}

Broker::Broker(BrokerConfig config) : config_(std::move(config)), dir_("mqtt-broker")
{
    std::string conf;
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freePort();
        conf = "listener " + std::to_string(port_) + " 127.0.0.1\nset_tcp_nodelay true\n";
        // Started as root, mosquitto would become the user "mosquitto", who
        // may not read this test's private folders.
        if (const passwd* pw = ::getpwuid(::geteuid()))
            conf += std::string("user ") + pw->pw_name + "\n";
        if (!config_.certFile.empty())
            conf += "cafile " + config_.caFile + "\ncertfile " + config_.certFile + "\nkeyfile " +
                    config_.keyFile + "\n";
        if (config_.users.empty()) {
            conf += "allow_anonymous true\n";
        } else {
            const auto passwd = dir_.write("passwd", "");
            for (const auto& [user, password] : config_.users) {
                Process p({"mosquitto_passwd", "-b", passwd.string(), user, password},
                          Environment::current());
                auto s = p.waitExit(30s);
                if (!s || !s->ok())
                    throw std::runtime_error("mosquitto_passwd failed: " + p.stderrText());
            }
            conf += "allow_anonymous false\npassword_file " + passwd.string() + "\n";
        }
        if (!config_.acl.empty())
            conf += "acl_file " + dir_.write("acl", config_.acl).string() + "\n";
        if (config_.persistence)
            conf += "persistence true\npersistence_location " + dir_.makeDir("db").string() +
                    "/\nautosave_interval 5\n";
        else
            conf += "persistence false\n";
        conf += "log_dest stderr\nlog_type error\nlog_type warning\nlog_type notice\n";
        dir_.write("mosquitto.conf", conf);
        start();
        if (server_)
            return;
    }
    throw std::runtime_error("mosquitto did not start: " + log());
}

Broker::~Broker()
{
    if (server_)
        server_->kill();
}

std::string Broker::url(const std::string& scheme) const
{
    return scheme + "://127.0.0.1:" + std::to_string(port_);
}

void Broker::start()
{
    server_.emplace(
        std::vector<std::string>{"mosquitto", "-c", dir_.file("mosquitto.conf").string()},
        Environment::current());
    const bool up = cidbox::test::waitUntil(
        [&] { return !server_->running() || (accepts(port_) && listensOn(server_->pid(), port_)); },
        20s);
    if (!up || !server_->running()) {
        dir_.write("last.log", server_->stderrText());
        server_->kill();
        server_.reset();
    }
}

bool Broker::alive()
{
    return server_ && server_->running() && listensOn(server_->pid(), port_);
}

void Broker::stop()
{
    if (server_) {
        dir_.append("all.log", server_->stderrText());
        server_->stop(10s);
        server_.reset();
    }
}

void Broker::kill()
{
    if (server_) {
        dir_.append("all.log", server_->stderrText());
        server_->kill();
        server_->waitExit(10s);
        server_.reset();
    }
}

void Broker::restart()
{
    stop();
    // The port was ours a moment ago; mosquitto binds it with SO_REUSEADDR.
    for (int attempt = 0; attempt < 50 && !server_; ++attempt)
        start();
    if (!server_)
        throw std::runtime_error("mosquitto did not start again: " + log());
}

std::string Broker::log() const
{
    return dir_.read("all.log") + dir_.read("last.log") + (server_ ? server_->stderrText() : "");
}

std::string Broker::savedState() const
{
    return dir_.read("db/mosquitto.db");
}

std::string subscribe(const Broker& broker, const std::string& topic, int count,
                      std::chrono::milliseconds timeout, const std::vector<std::string>& extra)
{
    std::vector<std::string> argv = {"mosquitto_sub"};
    for (auto& a : clientArgs(broker))
        argv.push_back(a);
    for (auto& a : extra)
        argv.push_back(a);
    argv.insert(argv.end(),
                {"-t", topic, "-v", "-C", std::to_string(count), "-W",
                 std::to_string(std::max<long>(1, static_cast<long>(timeout.count() / 1000)))});
    Process p(argv, Environment::current());
    p.waitExit(timeout + 5s);
    return p.stdoutText();
}

bool publish(const Broker& broker, const std::string& topic, const std::string& payload,
             bool retain)
{
    std::vector<std::string> argv = {"mosquitto_pub"};
    for (auto& a : clientArgs(broker))
        argv.push_back(a);
    argv.insert(argv.end(), {"-q", "1", "-t", topic, "-m", payload});
    if (retain)
        argv.push_back("-r");
    Process p(argv, Environment::current());
    auto s = p.waitExit(30s);
    return s && s->ok();
}

} // namespace cidbox::mqtt::testkit
