// The window tests' main: one application object for every test, as the program has.
#include "application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Window tests need no display; test discovery at build time runs this too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    char name[] = "ovrix-logo-converter";
    char* qtArgv[] = {name, nullptr};
    int qtArgc = 1;
    TApplication app(qtArgc, qtArgv);
    return RUN_ALL_TESTS();
}
