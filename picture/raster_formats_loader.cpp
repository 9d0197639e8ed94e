#include "raster_formats.h"

#include "exceptions.h"
#include "messages.h"
#include "raster_image.h"

#include <dlfcn.h>
#include <filesystem>
#include <typeinfo>
#include <unistd.h>

namespace {

// The modules' readers derive from TRasterImage, which they take from the program: keep it linked in
// even where the program itself reads no such picture.
[[maybe_unused]] __attribute__((used)) const std::type_info* const KeepRasterImage = &typeid(TRasterImage);

std::string& FolderOverride() {
    static std::string folder;
    return folder;
}

// In modules/ beside the program (the build tree, and the window program installed), or in
// lib/ovrix-logo-converter/modules/ from bin/. Always a path: never a name the dynamic loader would
// look up along its search path.
std::string ModulePath(const char* name) {
    if (!FolderOverride().empty())
        return (std::filesystem::path(FolderOverride()) / name).string();
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path dir = error ? std::filesystem::path(".") : exe.parent_path();
    const std::filesystem::path beside = dir / "modules" / name;
    const std::filesystem::path installed = dir / ".." / "lib" / "ovrix-logo-converter" / "modules" / name;
    if (::access(beside.c_str(), R_OK) == 0)
        return std::filesystem::absolute(beside).string();
    return std::filesystem::absolute(installed).lexically_normal().string();
}

struct TLoaded {
    void* entry = nullptr;
    std::string error;
};

// Loads the module once and keeps it for the life of the process (the pictures it makes run its
// code); its entry point, or why there is none.
TLoaded Load(const char* name, const char* entryName) {
    TLoaded loaded;
    if (void* handle = ::dlopen(ModulePath(name).c_str(), RTLD_NOW | RTLD_LOCAL))
        loaded.entry = ::dlsym(handle, entryName);
    if (!loaded.entry) {
        const char* why = ::dlerror();
        loaded.error = why ? why : "no entry point";
    }
    return loaded;
}

const TLoaded& RasterModule() {
    static const TLoaded loaded = Load("ovrix-raster-formats.so", "OvrixMakeRasterFormat");
    return loaded;
}

const TLoaded& PngModule() {
    static const TLoaded loaded = Load("ovrix-png.so", "OvrixPngCoder");
    return loaded;
}

} // namespace

void SetModulesFolder(std::string folder) {
    FolderOverride() = std::move(folder);
}

std::unique_ptr<TGraphic> MakeRasterFormat(std::string_view kind) {
    const TLoaded& module = RasterModule();
    if (!module.entry)
        throw EInvalidGraphic(FormatMessage(Msg::RasterFormatsMissingFmt, module.error));
    using TMaker = TGraphic* (*)(const char*);
    return std::unique_ptr<TGraphic>(reinterpret_cast<TMaker>(module.entry)(std::string(kind).c_str()));
}

const TPngCoder& PngCoder() {
    const TLoaded& module = PngModule();
    if (!module.entry)
        throw EInvalidGraphic(FormatMessage(Msg::PngMissingFmt, module.error));
    using TEntry = const TPngCoder* (*)();
    return *reinterpret_cast<TEntry>(module.entry)();
}
