// SPDX-License-Identifier: MIT
// What only root can set up for a test: a throwaway second user, and a
// small file system of its own. Each is undone when its handle goes. As
// another user, tests skip with one line.
#pragma once

#include <cidbox_test/environment.h>
#include <cidbox_test/process.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace cidbox::test {

// A system user made for one test and removed after it.
class OtherUser {
public:
    // Nothing when not root or when the user cannot be made.
    static std::unique_ptr<OtherUser> make()
    {
        if (::geteuid() != 0)
            return nullptr;
        const std::string name =
            "cidboxt" + std::to_string(::getpid() % 1000000) + "x" + std::to_string(counter()++);
        // useradd waits for the passwd lock of a parallel test only briefly.
        for (int attempt = 0; attempt < 20; ++attempt) {
            auto r = run({"/usr/sbin/useradd", "--system", "--no-create-home", "--user-group",
                          "--shell", "/usr/sbin/nologin", name},
                         Environment::current(), std::chrono::seconds(30));
            if (r.status == 0)
                break;
            if (r.err.find("lock") == std::string::npos)
                return nullptr;
            ::usleep(100'000);
        }
        auto id = [&](const char* flag) {
            auto r = run({"/usr/bin/id", flag, name}, Environment::current());
            return r.status == 0 ? std::stol(r.out) : -1L;
        };
        auto u = std::unique_ptr<OtherUser>(new OtherUser(name));
        u->uid = static_cast<uid_t>(id("-u"));
        u->gid = static_cast<gid_t>(id("-g"));
        if (u->uid == static_cast<uid_t>(-1) || u->uid == 0)
            return nullptr;
        return u;
    }

    ~OtherUser()
    {
        if (!copies_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(copies_, ec);
        }
        for (int attempt = 0; attempt < 20; ++attempt) {
            auto r =
                run({"/usr/sbin/userdel", name}, Environment::current(), std::chrono::seconds(30));
            if (r.status == 0 || r.err.find("lock") == std::string::npos)
                return;
            ::usleep(100'000);
        }
    }

    // argv run as this user (no supplementary groups).
    std::vector<std::string> as(std::vector<std::string> argv) const
    {
        argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid),
                                   "--regid=" + std::to_string(gid), "--clear-groups", "--"});
        return argv;
    }

    // A copy of `program` and of the library next to it, in a folder this user
    // can enter: the build tree may sit under a home folder closed to others.
    std::string reachable(const std::string& program, const std::string& library)
    {
        namespace fs = std::filesystem;
        if (copies_.empty()) {
            std::string dir = "/tmp/cidbox-other-XXXXXX";
            if (::mkdtemp(dir.data()) == nullptr)
                return program;
            copies_ = dir;
            fs::create_directories(copies_ + "/bin");
            fs::create_directories(copies_ + "/lib");
            for (const auto& d : {copies_, copies_ + "/bin", copies_ + "/lib"})
                fs::permissions(d, fs::perms(0755));
        }
        std::string to = copies_ + "/bin/" + fs::path(program).filename().string();
        fs::copy_file(program, to, fs::copy_options::overwrite_existing);
        fs::copy_file(library, copies_ + "/lib/" + fs::path(library).filename().string(),
                      fs::copy_options::overwrite_existing);
        return to;
    }

    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;

private:
    explicit OtherUser(std::string n) : name(std::move(n)) {}
    std::string copies_;
    static int& counter()
    {
        static int c = 0;
        return c;
    }
};

// A tmpfs of `kib` KiB mounted on `path` (an empty folder) for one test.
class SmallTmpfs {
public:
    static std::unique_ptr<SmallTmpfs> mount(const std::string& path, int kib)
    {
        if (::geteuid() != 0)
            return nullptr;
        const std::string opts = "size=" + std::to_string(kib) + "k,mode=0700";
        if (::mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, opts.c_str()) != 0)
            return nullptr;
        return std::unique_ptr<SmallTmpfs>(new SmallTmpfs(path));
    }
    ~SmallTmpfs() { ::umount2(path_.c_str(), MNT_DETACH); }

    // Writes a file until the file system is full.
    void fill() const
    {
        const std::string block(4096, 'f');
        FILE* f = std::fopen((path_ + "/filler").c_str(), "w");
        if (f == nullptr)
            return;
        std::setvbuf(f, nullptr, _IONBF, 0);
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
        }
        while (std::fwrite("f", 1, 1, f) == 1) {
        }
        std::fclose(f);
    }

private:
    explicit SmallTmpfs(std::string p) : path_(std::move(p)) {}
    std::string path_;
};

} // namespace cidbox::test
