#include "view_command.h"

#include "arguments.h"
#include "cli_support.h"
#include "exceptions.h"
#include "file_io.h"
#include "help_texts.h"
#include "logo.h"
#include "logo_viewer.h"
#include "messages.h"

#include <QApplication>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr int DefaultZoom = 4;

} // namespace

std::vector<std::uint8_t> ReadLogoPixels(const std::string& name) {
    TFileStream stream(name);
    const std::int64_t size = stream.Size();
    if (size < LogoPixelCount)
        throw EInvalidGraphic(FormatMessage(CliMsg::NotALogoFmt, {std::to_string(size)}));
    if (size != LogoFileSize)
        ReportError(name, FormatMessage(CliMsg::LogoSizeWarningFmt, {std::to_string(size)}));
    std::vector<std::uint8_t> pixels(LogoPixelCount);
    stream.ReadBuffer(pixels.data(), pixels.size());
    return pixels;
}

int RunView(int argc, char** argv) {
    TArguments parser{{"h", "help"}, {"o", "output", true}, {"", "scale", true}};
    if (!parser.Parse(argc, argv, 2))
        return UsageError("view", parser.Error());
    if (parser.IsSet("help")) {
        std::fputs(HelpText("view").c_str(), stdout);
        return ExitOk;
    }
    if (parser.Positional().size() != 1)
        return UsageError("view", CliMsg::OneLogo);
    int zoom = parser.IsSet("output") ? 1 : DefaultZoom;
    if (parser.IsSet("scale")) {
        const std::string value = parser.Value("scale");
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), zoom);
        if (error != std::errc() || end != value.data() + value.size() || zoom < 1 || zoom > MaxZoom)
            return UsageError("view", CliMsg::ScaleRange);
    }
    const std::string logoName = parser.Positional().front();

    std::vector<std::uint8_t> pixels;
    try {
        pixels = ReadLogoPixels(logoName);
    } catch (const Exception& e) {
        ReportError(logoName, e.Message());
        return ExitFailed;
    }

    if (parser.IsSet("output")) {
        std::string pngName = parser.Value("output");
        if (pngName.empty())
            return UsageError("view", FormatMessage(CliMsg::NeedsValueFmt, "-o"));
        // A folder gets LOGO.png, made with its parents when it is named with a "/" at the end.
        std::error_code ec;
        if (pngName.back() == '/' || std::filesystem::is_directory(pngName, ec)) {
            if (!MakeFolder(pngName))
                return ExitFailed;
            std::filesystem::path png = std::filesystem::path(logoName).filename();
            png.replace_extension(".png");
            pngName += (pngName.back() == '/' ? "" : "/") + png.string();
        }
        try {
            ReplaceFileBytes(pngName, PreviewPng(pixels, zoom));
        } catch (const EInOutError& e) {
            ReportWriteError(pngName, e.ErrorCode(), e.Message());
            return ExitFailed;
        } catch (const Exception& e) {
            ReportError(pngName, e.Message());
            return ExitFailed;
        }
        return ExitOk;
    }

    // Say plainly what is missing instead of the toolkit's abort.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        ReportError(ProgramName, CliMsg::NoDisplay);
        return ExitFailed;
    }
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    TLogoViewer viewer(pixels, QString::fromLocal8Bit(logoName), zoom);
    viewer.show();
    return QApplication::exec() == 0 ? ExitOk : ExitFailed;
}
