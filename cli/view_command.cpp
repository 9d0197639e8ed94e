/*
 * Shows a logo file in a window or, with -o, writes its colours as a PNG. RunView checks the
 * arguments and plans the PNG's name first, then reads the logo into device codes, and only then
 * makes a folder, writes or opens a window, so a usage error or an unreadable logo leaves nothing
 * behind. Both ways out share the same codes: the window takes them as they are, while the PNG is
 * made from them packed again. Qt is started for the window alone, which lets -o work without a
 * display.
 */
#include "view_command.h"

#include "arguments.h"
#include "cli_messages.h"
#include "cli_support.h"
#include "device_profiles.h"
#include "exceptions.h"
#include "file_io.h"
#include "help_texts.h"
#include "logo.h"
#include "logo_viewer.h"
#include "options.h"
#include "output_formats.h"
#include "picture.h"

#include <QApplication>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int DefaultZoom = 4;

} // namespace

// The default device goes through ReadLogoPixels, which accepts odd sizes with a warning; each
// byte there becomes one code. For any other device the file must have exactly the profile's size,
// and its bytes are unpacked by the device's pixel format.
std::vector<DeviceCode> ReadDeviceLogo(const std::string& name, const TDevice& device) {
    if (device.IsDefault()) {
        const std::vector<std::uint8_t> pixels = ReadLogoPixels(name);
        return {pixels.begin(), pixels.end()};
    }
    TFileStream stream(name);
    const std::int64_t size = stream.Size();
    if (size != static_cast<std::int64_t>(device.FileSize()))
        throw EInvalidGraphic(
            FormatMessage(CliMsg::DeviceFileSizeFmt,
                          {device.name, std::to_string(device.FileSize()), std::to_string(size)}));
    // The size was compared first, so the whole buffer can be filled from the file.
    std::vector<std::uint8_t> bytes(device.FileSize());
    stream.ReadBuffer(bytes.data(), bytes.size());
    std::vector<DeviceCode> codes(static_cast<std::size_t>(device.PixelCount()));
    UnpackDeviceCodes(device, bytes, codes);
    return codes;
}

std::vector<std::uint8_t> ReadLogoPixels(const std::string& name) {
    TFileStream stream(name);
    const std::int64_t size = stream.Size();
    // Too few bytes for the pixels cannot be shown and throws. Any other size that differs from
    // LogoFileSize is only reported, and the first LogoPixelCount bytes are read; what follows
    // them is ignored.
    if (size < LogoPixelCount)
        throw EInvalidGraphic(FormatMessage(CliMsg::NotALogoFmt, {std::to_string(size)}));
    if (size != LogoFileSize)
        ReportError(name, FormatMessage(CliMsg::LogoSizeWarningFmt, {std::to_string(size)}));
    std::vector<std::uint8_t> pixels(LogoPixelCount);
    stream.ReadBuffer(pixels.data(), pixels.size());
    return pixels;
}

namespace {

// The PNG that `view LOGO -o OUTPUT` writes: OUTPUT itself, "-" for standard output, or LOGO.png in
// the folder OUTPUT names. Returns GoOn, or the usage error's status when it would write over the
// logo or under an extension of another kind.
constexpr int GoOn = -1;
// `output` must not be empty, as its last character is read; RunView refuses an empty one first.
// With the logo "a/boot.dat", both "out/" and an existing folder "out" give "out/boot.png". The
// folder is only planned here and made by RunView once the logo has been read.
int PlanPng(const std::string& logoName, const std::string& output, std::string& pngName, bool& folder) {
    pngName = output;
    folder = false;
    if (output == "-")
        return GoOn;
    // A folder gets LOGO.png, made with its parents when it is named with a "/" at the end.
    std::error_code ec;
    if (output.back() == '/' || std::filesystem::is_directory(output, ec)) {
        folder = true;
        std::filesystem::path png = std::filesystem::path(logoName).filename();
        png.replace_extension(".png");
        pngName += (output.back() == '/' ? "" : "/") + png.string();
    }
    struct stat logo {
    }, target{};
    // Compares device and inode instead of names, so another path or a link to the logo is caught
    // too. A target that does not exist fails its stat and passes.
    if (::stat(logoName.c_str(), &logo) == 0 && ::stat(pngName.c_str(), &target) == 0 &&
        logo.st_dev == target.st_dev && logo.st_ino == target.st_ino)
        return UsageError("view", FormatMessage(CliMsg::SelfOverwriteFmt, {pngName, logoName}));
    // Any kind the program reads or writes other than PNG: a PNG under that name would mislead.
    const std::string extension = PictureExtension(pngName);
    const auto kinds = PictureExtensions();
    // The folder case always passes, its name ending in .png. "dat" and "c" are named apart
    // because they are kinds the program writes, beside the picture kinds it reads.
    if (extension != "png" && (extension == "dat" || extension == "c" ||
                               std::find(kinds.begin(), kinds.end(), extension) != kinds.end()))
        return UsageError("view", FormatMessage(CliMsg::ExtensionNotWrittenFmt, {output, extension, "view"}));
    return GoOn;
}

} // namespace

int RunView(int argc, char** argv) {
    TArguments parser(OptionsOf("view"));
    if (!parser.Parse(argc, argv, 2))
        return UsageError("view", parser.Error());
    if (parser.IsSet("help")) {
        std::fputs(HelpText("view").c_str(), stdout);
        return ExitOk;
    }
    if (parser.Positional().size() != 1)
        return UsageError("view", CliMsg::OneLogo);
    // The starting value stays when --scale is not given: 1 for a PNG, DefaultZoom for the window.
    int zoom = parser.IsSet("output") ? 1 : DefaultZoom;
    if (parser.IsSet("scale")) {
        const std::string value = parser.Value("scale");
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), zoom);
        // from_chars stops at the first character that is no digit, so "4x" is caught by the end
        // check; an empty value or a number too large for int comes back as an error.
        if (error != std::errc() || end != value.data() + value.size() || zoom < 1 || zoom > MaxZoom)
            return UsageError("view", CliMsg::ScaleRange);
    }
    const std::string logoName = parser.Positional().front();
    std::string pngName;
    bool folder = false;
    if (parser.IsSet("output")) {
        const std::string output = parser.Value("output");
        if (output.empty())
            return UsageError("view", FormatMessage(CliMsg::NeedsValueFmt, "-o"));
        // From here on pngName is empty only when -o was not given, which later chooses between
        // the PNG and the window.
        if (const int status = PlanPng(logoName, output, pngName, folder); status != GoOn)
            return status;
    }

    TDevice device;
    if (parser.IsSet("device") && !ReadDeviceOption("view", parser.Value("device"), device))
        return ExitUsage;
    // Declared outside the try block since both the PNG and the window need the codes after
    // reading.
    std::vector<DeviceCode> codes;
    try {
        codes = ReadDeviceLogo(logoName, device);
    } catch (const Exception& e) {
        ReportFailure(logoName, e);
        return ExitFailed;
    }

    // The signal setup precedes MakeFolder and the writing, so it is in force for all that is put
    // on disk.
    if (!pngName.empty()) {
        // As convert writes: a reader gone is reported, Ctrl-C leaves no temporary file.
        std::signal(SIGPIPE, SIG_IGN);
        RemoveTemporaryFileOnSignals();
        if (folder && !MakeFolder(parser.Value("output")))
            return ExitFailed;
        const bool toStandardOutput = pngName == "-";
        try {
            // The PNG is made from the file's packing: back to the device's bytes first.
            std::vector<std::uint8_t> file(std::max(device.FileSize(), device.DataSize()));
            PackDeviceCodes(device, codes, file);
            const std::vector<std::uint8_t> png = PreviewPng(file, zoom, device);
            // Standard output gets the bytes directly; a named file goes through ReplaceFileBytes.
            if (toStandardOutput)
                WriteDescriptorBytes(STDOUT_FILENO, png);
            else
                ReplaceFileBytes(pngName, png);
        } catch (const Exception& e) {
            ReportFailure(toStandardOutput ? CliMsg::StandardOutput : pngName, e);
            return ExitFailed;
        }
        return ExitOk;
    }

    // Say plainly what is missing instead of the toolkit's abort.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        ReportError(ProgramName, CliMsg::NoDisplay);
        return ExitFailed;
    }
    // Qt sees the program's name alone, so it does not take the command's options for its own.
    // QApplication keeps a reference to the count and the array, so both must outlive it, as they
    // do in this scope.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    // The codes are moved into the viewer and must not be used here afterwards.
    TLogoViewer viewer(std::move(codes), device, QString::fromLocal8Bit(logoName), zoom);
    viewer.show();
    return QApplication::exec() == 0 ? ExitOk : ExitFailed;
}
