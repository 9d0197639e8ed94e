// convert puts each logo on the disk before it ends: one logo flushed, then its folder; a batch
// flushed once, after its last logo, so that a thousand pictures cost one flush, not a thousand.
#include "bmp_writer.h"
#include "syscall_trace.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace {

class ConvertFlush : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_UNLESS_STRACE_TRACES();
        for (const std::string name : {"a", "b", "c"})
            WriteAll(dir / (name + ".bmp"), Bmp24(NoisyPicture(40, 30)));
    }
    std::vector<std::string> Trace(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), PROGRAM);
        int status = -1;
        auto events = TraceFileCalls(arguments, dir.Path().string(), dir / "trace.log", &status);
        EXPECT_EQ(status, 0);
        return events;
    }

    TempDir dir;
};

} // namespace

TEST_F(ConvertFlush, OneLogoIsFlushedBeforeItsNameThenItsFolder) {
    const std::vector<std::string> expected = {"write TEMP(a.dat)", "fsync TEMP(a.dat)",
                                               "rename TEMP(a.dat) a.dat", "fsync DIR"};
    EXPECT_EQ(Trace({"convert", dir / "a.bmp"}), expected);
    EXPECT_EQ(ReadAll(dir / "a.dat").size(), 23552u);
}

TEST_F(ConvertFlush, ABatchIsFlushedOnceAtItsEnd) {
    const std::vector<std::string> expected = {
        "write TEMP(a.dat)", "rename TEMP(a.dat) a.dat", "write TEMP(b.dat)", "rename TEMP(b.dat) b.dat",
        "write TEMP(c.dat)", "rename TEMP(c.dat) c.dat", "syncfs DIR",
    };
    EXPECT_EQ(
        Trace({"convert", "-o", dir.Path().string() + "/", dir / "a.bmp", dir / "b.bmp", dir / "c.bmp"}),
        expected);
}
