/*
 * Pins the exact wording and numbers that the runtime's exceptions give, by constructing each one
 * directly instead of provoking the failure behind it.
 */
#include "exceptions.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(ErrorBoxText, AddsAFullStopOnlyAfterCharactersAboveTheFullStop) {
    // The last character's code decides: '6' (54) is above '.' (46) and gains a stop, while ')'
    // (41) is below it and does not. Empty text stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"Disk full", "Disk full."},
        {"I/O error 206", "I/O error 206."},
        {"Unknown picture file extension (.gif)", "Unknown picture file extension (.gif)"},
        {"Ends with a stop.", "Ends with a stop."},
        {"Ends with a comma,", "Ends with a comma,"}, // ',' is below '.'
        {"Slash/", "Slash/."},                        // '/' is above '.'
        {"", ""},
    };
    for (auto [message, shown] : cases)
        EXPECT_EQ(ErrorBoxText(message), shown) << message;
}

TEST(InOutError, NumbersMapToTheirMessages) {
    // 1, 32 and 206 have no wording of their own here, so they fall back to "I/O error" plus the
    // number.
    const std::pair<int, const char*> cases[] = {
        {2, "File not found"},
        {3, "Invalid filename"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {100, "Read beyond end of file"},
        {101, "Disk full"},
        {106, "Invalid numeric input"},
        {1, "I/O error 1"},
        {206, "I/O error 206"},
        {32, "I/O error 32"},
    };
    for (auto [code, message] : cases) {
        EInOutError e(code);
        EXPECT_EQ(e.ErrorCode(), code);
        EXPECT_STREQ(e.what(), message);
    }
}

TEST(FOpenError, NamesTheFullPathAndTrimsTheSystemText) {
    auto cwd = std::filesystem::current_path().string();
    // The relative name is joined to the working directory and "sub/.." folds away, hence cwd in
    // the expected text.
    EXPECT_EQ(EFOpenError("sub/../photo.jpg", "No such file or directory").Message(),
              "Cannot open file \"" + cwd + "/photo.jpg\". No such file or directory");
    // The full stop, space and line ending all come off the end.
    EXPECT_EQ(EFOpenError("/tmp/x.bmp", "Access is denied. \r\n").Message(),
              "Cannot open file \"/tmp/x.bmp\". Access is denied");
}

TEST(JpegError, CarriesTheLibraryNumber) {
    EJPEG e(53);
    EXPECT_EQ(e.MessageCode(), 53);
    EXPECT_EQ(e.Message(), "JPEG error #53");
}
