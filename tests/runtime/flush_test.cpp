// A saved file is on the disk before the layer says so: its bytes before its name, its folder after.
// strace watches the real system calls of a small program writing through the layer.
#include "exceptions.h"
#include "file_io.h"
#include "syscall_trace.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class Flush : public ::testing::Test {
protected:
    void SetUp() override { SKIP_UNLESS_STRACE_TRACES(); }

    // What the probe asks of the disk when it writes `names` of the folder in `mode`.
    std::vector<std::string> Trace(const std::string& mode, const std::vector<std::string>& names) {
        std::vector<std::string> command = {FLUSH_PROBE, mode};
        for (const std::string& name : names)
            command.push_back(dir / name);
        int status = -1;
        auto events = TraceFileCalls(command, dir.Path().string(), dir / "trace.log", &status);
        EXPECT_EQ(status, 0);
        return events;
    }

    TempDir dir;
};

} // namespace

TEST_F(Flush, ReplacedFileReachesTheDiskBeforeItsNameAndItsFolderAfter) {
    WriteAll(dir / "old.dat", {1, 2, 3});
    for (const std::string name : {"new.dat", "old.dat"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> expected = {
            "write TEMP(" + name + ")",
            "fsync TEMP(" + name + ")",
            "rename TEMP(" + name + ") " + name,
            "fsync DIR",
            "say saved " + name,
        };
        EXPECT_EQ(Trace("replace", {name}), expected);
        EXPECT_EQ(ReadAll(dir / name), std::vector<unsigned char>(100, 0x5A));
    }
}

TEST_F(Flush, FileWrittenInPlaceIsFlushedThenItsFolder) {
    const std::vector<std::string> expected = {"write logo.dat", "fsync logo.dat", "fsync DIR",
                                               "say saved logo.dat"};
    EXPECT_EQ(Trace("write", {"logo.dat"}), expected);
}

TEST_F(Flush, BatchFlushesOnceAtTheEnd) {
    // Every file in place first, then one flush of the file system, then the word that all is saved.
    WriteAll(dir / "b.dat", {1});
    const std::vector<std::string> expected = {
        "write TEMP(a.dat)",
        "rename TEMP(a.dat) a.dat",
        "say written a.dat",
        "write TEMP(b.dat)",
        "rename TEMP(b.dat) b.dat",
        "say written b.dat",
        "write TEMP(c.dat)",
        "rename TEMP(c.dat) c.dat",
        "say written c.dat",
        "syncfs DIR",
        "say saved all",
    };
    EXPECT_EQ(Trace("batch", {"a.dat", "b.dat", "c.dat"}), expected);
}

TEST(SyncBatch, DevicesNeedNoFlushAndFilesRemovedSinceAreNoFailure) {
    // /dev/null cannot be flushed and keeps nothing: saving to it is no failure, batched or not.
    const std::vector<std::uint8_t> bytes(10, 7);
    EXPECT_NO_THROW(WriteFileBytes("/dev/null", bytes));
    EXPECT_NO_THROW(ReplaceFileBytes("/dev/null", bytes));
    TempDir dir;
    TSyncBatch batch;
    ReplaceFileBytes("/dev/null", bytes, &batch);
    ReplaceFileBytes(dir / "kept.dat", bytes, &batch);
    WriteFileBytes(dir / "gone.dat", bytes, &batch);
    ASSERT_EQ(::unlink((dir / "gone.dat").c_str()), 0);
    EXPECT_TRUE(batch.Flush().empty());
    EXPECT_TRUE(batch.Flush().empty()); // nothing left pending
    EXPECT_EQ(ReadAll(dir / "kept.dat"), std::vector<unsigned char>(10, 7));
}

TEST(SyncBatch, FolderThatMayNotBeListedStillTakesAFlushedFile) {
    // A drop box (write and enter, not read): its folder cannot be opened to flush, its file system
    // can. Root may open anything, so the saves run as an unprivileged user in a child process.
    TempDir dir;
    const std::string box = dir / "box";
    ASSERT_EQ(::mkdir(box.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(box.c_str(), 0333), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(99);
        if (::open(box.c_str(), O_RDONLY | O_DIRECTORY) >= 0)
            ::_exit(98); // the folder is not what this test needs
        const std::vector<std::uint8_t> bytes(10, 7);
        try {
            WriteFileBytes(box + "/written.dat", bytes);
            ReplaceFileBytes(box + "/replaced.dat", bytes);
            TSyncBatch batch;
            ReplaceFileBytes(box + "/batched.dat", bytes, &batch);
            ::_exit(batch.Flush().empty() ? 0 : 2);
        } catch (const EInOutError& e) {
            ::_exit(10 + e.ErrorCode() % 100);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (const char* name : {"/written.dat", "/replaced.dat", "/batched.dat"})
        EXPECT_EQ(ReadAll(box + name), std::vector<unsigned char>(10, 7)) << name;
}
