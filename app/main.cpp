// The command. `convert` runs here, in a process that maps no toolkit, so that a conversion costs
// what its decoding costs, and so do help, --version and the usage errors; the rest (the window,
// `view`) is the window program's, which this process becomes by exec, keeping its arguments.
#include "convert_command.h"
#include "devices_command.h"
#include "program_options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <unistd.h>

namespace {

constexpr const char* WindowProgram = "ovrix-logo-converter-window";

// Beside this executable in the build tree; in lib/ovrix-logo-converter/ installed.
std::filesystem::path WindowProgramPath() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path dir = error ? std::filesystem::path(".") : exe.parent_path();
    const std::filesystem::path installed = dir / ".." / "lib" / "ovrix-logo-converter" / WindowProgram;
    if (::access((dir / WindowProgram).c_str(), X_OK) == 0)
        return dir / WindowProgram;
    return installed.lexically_normal();
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "convert")
        return RunConvert(argc, argv);
    if (argc > 1 && std::string_view(argv[1]) == "devices")
        return RunDevices(argc, argv);
    if (const int status = RunProgramOptions(argc, argv); status >= 0)
        return status;
    const std::filesystem::path window = WindowProgramPath();
    ::execv(window.c_str(), argv);
    std::fprintf(stderr, "ovrix-logo-converter: cannot start %s: %s\n", window.c_str(), std::strerror(errno));
    return 1;
}
