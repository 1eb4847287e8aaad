// SPDX-License-Identifier: MIT
// The single-instance lock: held once per session, refused to a second
// holder, free again when the holder dies, also by SIGKILL.
#include "instance_lock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tester::test {
namespace {

using Result = InstanceLock::Result;

// Points the runtime folder at a fresh temporary one for each test, so the locks taken here never
// meet those of the real session.
class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ::chmod(dir_.path().toLocal8Bit().constData(), 0700);
        setenv("XDG_RUNTIME_DIR", dir_.path().toLocal8Bit().constData(), 1);
    }
    std::string lockPath() const { return dir_.filePath("RunOnlyOneInstance.lock").toStdString(); }

    // A child process that takes the lock and waits to be killed.
    pid_t startHolder(const std::string& name)
    {
        // The pipe is a handshake: the child writes its answer only after acquire(), and the
        // parent's read blocks until then. When this returns without a failed check, the lock is
        // held by the child.
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            SessionInstanceLock lock(name);
            const char answer = lock.acquire() == Result::Acquired ? 'y' : 'n';
            if (::write(ready[1], &answer, 1) != 1)
                ::_exit(2);
            // The child never leaves this loop, so the lock's destructor does not run and only the
            // process's death can free the lock.
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        // Stays 0 if the child dies before writing: the parent has closed its own write end, so
        // the read then meets end of file instead of blocking.
        char answer = 0;
        EXPECT_EQ(::read(ready[0], &answer, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(answer, 'y');
        return pid;
    }
    static void killHard(pid_t pid)
    {
        ::kill(pid, SIGKILL);
        // Waiting for the child makes sure it has ended, and its descriptors are closed, before
        // the caller tries the lock again.
        int status = 0;
        ::waitpid(pid, &status, 0);
    }

    QTemporaryDir dir_;
};

TEST_F(InstanceLockTest, FirstHolderGetsItSecondIsRefused)
{
    // Both objects live in one process, so the lock has to exclude per object and not merely per
    // process.
    SessionInstanceLock first;
    SessionInstanceLock second;
    EXPECT_EQ(first.acquire(), Result::Acquired);
    EXPECT_EQ(second.acquire(), Result::AlreadyHeld);
    EXPECT_EQ(first.acquire(), Result::Acquired); // a holder keeps it
}

TEST_F(InstanceLockTest, FreeAgainAfterTheHolderIsKilled)
{
    // The name must equal the default one, as the locks below are made without a name and have to
    // compete with this holder.
    const pid_t holder = startHolder("RunOnlyOneInstance");
    {
        SessionInstanceLock refused;
        EXPECT_EQ(refused.acquire(), Result::AlreadyHeld);
    }
    killHard(holder);
    SessionInstanceLock after;
    EXPECT_EQ(after.acquire(), Result::Acquired);
}

TEST_F(InstanceLockTest, LockFileIsPrivateToTheUser)
{
    SessionInstanceLock lock;
    ASSERT_EQ(lock.acquire(), Result::Acquired);
    struct stat info {};
    ASSERT_EQ(::stat(lockPath().c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(InstanceLockTest, PlantedSymbolicLinkIsNotFollowed)
{
    // The link dangles, so its target can exist afterwards only if acquire() followed the link and
    // created it.
    const std::string target = dir_.filePath("elsewhere").toStdString();
    ASSERT_EQ(::symlink(target.c_str(), lockPath().c_str()), 0);
    SessionInstanceLock lock;
    EXPECT_EQ(lock.acquire(), Result::Failed);
    EXPECT_NE(::access(target.c_str(), F_OK), 0) << "the link's target was created";
}

TEST_F(InstanceLockTest, MissingRuntimeFolderIsAFailure)
{
    // The path is absolute but its folder was never made: this must give Failed, not a switch to
    // the abstract socket.
    setenv("XDG_RUNTIME_DIR", dir_.filePath("gone").toLocal8Bit().constData(), 1);
    SessionInstanceLock lock;
    EXPECT_EQ(lock.acquire(), Result::Failed);
}

// Without XDG_RUNTIME_DIR (or with a relative one, which does not count),
// an abstract socket of the user stands in; a name of this test's own keeps
// it apart from any other copy running on the machine.
class AbstractSocketLockTest : public InstanceLockTest,
                               public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        // The base set-up writes XDG_RUNTIME_DIR itself, so it has to run before the variable is
        // replaced or removed here.
        InstanceLockTest::SetUp();
        if (GetParam())
            setenv("XDG_RUNTIME_DIR", GetParam(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        // Built once in the parent, before the fork, so holder and rivals share the same name.
        name_ = "RunOnlyOneInstance.test." + std::to_string(::getpid());
    }
    std::string name_;
};

TEST_P(AbstractSocketLockTest, HeldOnceAndFreedByTheKernel)
{
    const pid_t holder = startHolder(name_);
    {
        SessionInstanceLock refused(name_);
        EXPECT_EQ(refused.acquire(), Result::AlreadyHeld);
    }
    killHard(holder);
    SessionInstanceLock first(name_);
    SessionInstanceLock second(name_);
    EXPECT_EQ(first.acquire(), Result::Acquired);
    EXPECT_EQ(second.acquire(), Result::AlreadyHeld);
}

INSTANTIATE_TEST_SUITE_P(InstanceLock, AbstractSocketLockTest,
                         ::testing::Values(nullptr, "relative/dir"));

} // namespace
} // namespace tester::test
