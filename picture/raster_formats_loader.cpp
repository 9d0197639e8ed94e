#include "raster_formats.h"

#include "exceptions.h"
#include "messages.h"

#include <dlfcn.h>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace {

constexpr const char* ModuleName = "ovrix-raster-formats.so";

std::string& ModuleOverride() {
    static std::string path;
    return path;
}

// In modules/ beside the program (the build tree, and the window program installed), or in
// lib/ovrix-logo-converter/modules/ from bin/. Always a path: never a name the dynamic loader would
// look up along its search path.
std::string ModulePath() {
    if (!ModuleOverride().empty())
        return ModuleOverride();
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path dir = error ? std::filesystem::path(".") : exe.parent_path();
    const std::filesystem::path beside = dir / "modules" / ModuleName;
    const std::filesystem::path installed = dir / ".." / "lib" / "ovrix-logo-converter" / "modules" / ModuleName;
    if (::access(beside.c_str(), R_OK) == 0)
        return std::filesystem::absolute(beside).string();
    return std::filesystem::absolute(installed).lexically_normal().string();
}

using TMaker = TGraphic* (*)(const char*);

struct TLoaded {
    TMaker make = nullptr;
    std::string error;
};

// Loaded once and kept for the life of the process: the pictures it makes run its code.
const TLoaded& Module() {
    static TLoaded loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        void* handle = ::dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle)
            loaded.make = reinterpret_cast<TMaker>(::dlsym(handle, "OvrixMakeRasterFormat"));
        if (!loaded.make) {
            const char* why = ::dlerror();
            loaded.error = why ? why : "no entry point";
        }
    });
    return loaded;
}

} // namespace

void SetRasterFormatsModule(std::string path) {
    ModuleOverride() = std::move(path);
}

std::unique_ptr<TGraphic> MakeRasterFormat(std::string_view kind) {
    const TLoaded& module = Module();
    if (!module.make)
        throw EInvalidGraphic(FormatMessage(Msg::RasterFormatsMissingFmt, module.error));
    return std::unique_ptr<TGraphic>(module.make(std::string(kind).c_str()));
}
