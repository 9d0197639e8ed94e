#include "exceptions.h"
#include "file_io.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::vector<std::uint8_t> Payload(23552, 0x5A);

// Runs the write and returns the number of the I/O error it raised (0 for none).
int WriteErrorCode(const std::string& name, std::span<const std::uint8_t> bytes = Payload) {
    try {
        WriteFileBytes(name, bytes);
        return 0;
    } catch (const EInOutError& e) {
        return e.ErrorCode();
    }
}

} // namespace

TEST(WriteFileBytes, CreatesTruncatesAndWritesExactly) {
    TempDir dir;
    const auto name = dir / "logo";
    WriteAll(name, std::vector<unsigned char>(40000, 0xEE));
    WriteFileBytes(name, Payload);
    auto bytes = ReadAll(name);
    ASSERT_EQ(bytes.size(), 23552u);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == 0x5A; }));
}

TEST(WriteFileBytes, FailuresCarryTheirNumbersAndLeaveNoHandleOpen) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
    WriteAll(dir / "plain", {1, 2, 3});
    const std::pair<std::string, int> cases[] = {
        {dir / "missing/logo.dat", 3},                 // a folder on the path does not exist
        {dir / "plain/logo.dat", 3},                   // a file stands where a folder should
        {dir / "folder", 5},                           // a folder given as the name
        {"/dev/full", 101},                            // a real full device
        {dir / (std::string(300, 'n') + ".dat"), 206}, // longer than a name may be
    };
    const int before = OpenFileCount();
    for (const auto& [name, code] : cases) {
        EXPECT_EQ(WriteErrorCode(name), code) << name;
        EXPECT_EQ(OpenFileCount(), before) << name;
    }
    EXPECT_EQ(EInOutError(101).Message(), "Disk full");
}

TEST(WriteFileBytes, ReadOnlyTargetIsAccessDenied) {
    // Root ignores file modes, so the write runs as an unprivileged user in a child process.
    TempDir dir;
    const auto name = dir / "readonly.dat";
    WriteAll(name, {9});
    ASSERT_EQ(::chmod(name.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);

    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(99);
        const int before = OpenFileCount();
        const int code = WriteErrorCode(name);
        ::_exit(OpenFileCount() == before ? code : 98);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 5);
    EXPECT_EQ(ReadAll(name), std::vector<unsigned char>{9}); // untouched
}

TEST(WriteFileBytes, ReadOnlyAndFullFileSystemsAreRealFaults) {
    // Real file systems in a private mount namespace: a read-only one, and one that fills up part-way.
    TempDir dir;
    const auto readOnly = dir / "ro", small = dir / "small";
    ASSERT_EQ(::mkdir(readOnly.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(small.c_str(), 0755), 0);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(report[0]);
        int result[4] = {-1, -1, -1, -1};
        if (::unshare(CLONE_NEWNS) == 0 &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount("tmpfs", readOnly.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0 &&
            ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=8k") == 0) {
            const int before = OpenFileCount();
            result[0] = WriteErrorCode(readOnly + "/logo.dat");
            result[1] = WriteErrorCode(small + "/logo.dat");
            struct stat st {};
            result[2] = ::stat((small + "/logo.dat").c_str(), &st) == 0 ? static_cast<int>(st.st_size) : -1;
            result[3] = OpenFileCount() - before;
        }
        (void)!::write(report[1], result, sizeof result);
        ::_exit(0);
    }
    ::close(report[1]);
    int result[4] = {};
    const auto got = ::read(report[0], result, sizeof result);
    ::close(report[0]);
    ::waitpid(pid, nullptr, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof result));
    if (result[0] == -1)
        GTEST_SKIP() << "mounting is not allowed here";
    EXPECT_EQ(result[0], 5);   // read-only file system: "File access denied"
    EXPECT_EQ(result[1], 101); // filled up part-way: "Disk full"
    EXPECT_GT(result[2], 0);   // keeps what was written so far
    EXPECT_LT(result[2], 23552);
    EXPECT_EQ(result[3], 0); // and holds no handle
}

TEST(FileStream, ReadsSeeksAndReportsShortReads) {
    TempDir dir;
    const auto name = dir / "data.bin";
    WriteAll(name, {1, 2, 3, 4, 5});
    TFileStream stream(name);
    EXPECT_EQ(stream.Size(), 5);
    std::uint8_t buf[4] = {};
    stream.Seek(3);
    EXPECT_EQ(stream.Read(buf, 4), 2u);
    EXPECT_EQ(buf[0], 4);
    EXPECT_EQ(buf[1], 5);
    stream.Seek(0);
    stream.ReadBuffer(buf, 4);
    EXPECT_EQ(buf[3], 4);
    try {
        stream.ReadBuffer(buf, 2);
        FAIL() << "a read past the end must raise";
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Stream read error");
    }
}

TEST(FileStream, OpenFailuresUseTheSystemsWords) {
    TempDir dir;
    const int before = OpenFileCount();
    ASSERT_EQ(::mkfifo((dir / "pipe.bmp").c_str(), 0600), 0);
    // The window shows the system's words; the number is there for a front end's own.
    const std::pair<std::string, int> cases[] = {
        {dir / "nothing.bmp", ENOENT},
        {dir.Path().string(), EISDIR},
        {dir / "pipe.bmp", ENODEV},
        {dir / (std::string(300, 'n') + ".bmp"), ENAMETOOLONG},
    };
    for (const auto& [name, error] : cases) {
        try {
            TFileStream stream(name);
            ADD_FAILURE() << name << " opened";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Message(), "Cannot open file \"" + name + "\". " + std::strerror(error));
            EXPECT_EQ(e.SystemError(), error) << name;
        }
    }
    EXPECT_EQ(OpenFileCount(), before);
}
