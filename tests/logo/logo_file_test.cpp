/*
 * Covers saving the logo: the exact bytes WriteLogoFile leaves, the error it raises on a full
 * device, and the order of the system calls behind a complete save. The first two tests share the
 * global LogoBuffer and compare it with a copy taken beforehand, since writing must not alter it.
 * The last runs a separate program under a trace.
 */
#include "exceptions.h"
#include "logo.h"
#include "syscall_trace.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

TEST(WriteLogoFile, WritesThePixelsThenTheZeroTailOverALongerFile) {
    TempDir dir;
    const auto name = dir / "logo.dat";
    // Longer than the 23552 bytes of a logo file, so old 0x77 bytes would remain at the end if the
    // file were not cut.
    WriteAll(name, std::vector<unsigned char>(100000, 0x77));
    for (int i = 0; i < LogoPixelCount; ++i)
        LogoBuffer[i] = static_cast<std::uint8_t>(i * 31 + 7);
    const auto before = LogoBuffer;

    WriteLogoFile(name);

    auto bytes = ReadAll(name);
    ASSERT_EQ(bytes.size(), 23552u);
    for (int i = 0; i < LogoPixelCount; ++i)
        ASSERT_EQ(bytes[i], static_cast<std::uint8_t>(i * 31 + 7)) << i;
    for (int i = LogoPixelCount; i < LogoFileSize; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(LogoBuffer, before);
}

TEST(WriteLogoFile, FullDeviceIsDiskFullAndTheBufferStays) {
    LogoBuffer[5] = 0x42;
    const auto before = LogoBuffer;
    try {
        // /dev/full opens normally but refuses each write with ENOSPC.
        WriteLogoFile("/dev/full");
        FAIL() << "writing to a full device must fail";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), 101);
        EXPECT_EQ(e.Message(), "Disk full");
    }
    EXPECT_EQ(LogoBuffer, before);
}

TEST(ConvertAndSave, TheLogoIsOnTheDiskBeforeTheCommandEnds) {
    // The window's save: the file's bytes flushed, then its folder, and only then is it done.
    SKIP_UNLESS_STRACE_TRACES();
    TempDir dir;
    int status = -1;
    const auto events =
        TraceFileCalls({SAVE_PROBE, dir / "logo.dat"}, dir.Path().string(), dir / "trace.log", &status);
    EXPECT_EQ(status, 0);
    const std::vector<std::string> expected = {"write logo.dat", "fsync logo.dat", "fsync DIR",
                                               "say saved logo.dat"};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(ReadAll(dir / "logo.dat").size(), static_cast<std::size_t>(LogoFileSize));
}
