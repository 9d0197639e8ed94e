#include "view_command.h"

#include "cli_support.h"
#include "exceptions.h"
#include "file_io.h"
#include "logo.h"
#include "logo_viewer.h"
#include "messages.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* Help =
    "Usage: ovrix-logo-converter view LOGO [-o PNG] [--scale N]\n"
    "Shows a logo file in a window of its own, zoomed, with crisp pixels: the wheel, + and - zoom,\n"
    "0 goes back to 4 x; the status bar tells the pixel and the byte under the pointer.\n"
    "\n"
    "Options:\n"
    "  -o, --output PNG  write the colours the device shows as a PNG file instead; no window,\n"
    "                    no display needed\n"
    "  --scale N         repeat each pixel N x N, 1 to 64 (the window starts at 4)\n"
    "  -h, --help        show this help\n";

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
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")}, QString(),
                                    QStringLiteral("PNG"));
    const QCommandLineOption scale(QStringLiteral("scale"), QString(), QStringLiteral("N"));
    parser.addOptions({help, output, scale});
    if (!parser.parse(CommandArguments(argc, argv)))
        return UsageError("view", parser.errorText().toStdString());
    if (parser.isSet(help)) {
        std::fputs(Help, stdout);
        return ExitOk;
    }
    if (parser.positionalArguments().size() != 1)
        return UsageError("view", CliMsg::OneLogo);
    int zoom = parser.isSet(output) ? 1 : DefaultZoom;
    if (parser.isSet(scale)) {
        bool number = false;
        zoom = parser.value(scale).toInt(&number);
        if (!number || zoom < 1 || zoom > MaxZoom)
            return UsageError("view", CliMsg::ScaleRange);
    }
    const std::string logoName = FileNameArgument(parser.positionalArguments().constFirst(), argc, argv);

    std::vector<std::uint8_t> pixels;
    try {
        pixels = ReadLogoPixels(logoName);
    } catch (const Exception& e) {
        ReportError(logoName, e.Message());
        return ExitFailed;
    }

    if (parser.isSet(output)) {
        const std::string pngName = FileNameArgument(parser.value(output), argc, argv);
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
