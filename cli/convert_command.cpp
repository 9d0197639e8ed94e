#include "convert_command.h"

#include "cli_support.h"
#include "exceptions.h"
#include "file_io.h"
#include "logo.h"
#include "messages.h"
#include "picture.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr const char* Help =
    "Usage: ovrix-logo-converter convert [options] PICTURE...\n"
    "Writes the 176 x 132 logo of each picture (BMP, JPEG, ICO, WMF, EMF): the bytes the window's\n"
    "\"Convert and Save\" writes for it. Each logo goes beside its picture as NAME.dat unless -o says.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE|FOLDER  one picture: the file to write, exactly (no extension added);\n"
    "                            a folder (one that exists, or a name ending in \"/\"): NAME.dat there\n"
    "  --format raw|c|png        raw: the 23552-byte logo file (the default);\n"
    "                            c: C source holding those bytes as an array (NAME.c);\n"
    "                            png: the 176 x 132 colours the device shows (NAME.png)\n"
    "  --fit                     scale the picture to fit inside the box\n"
    "  --fill                    scale the picture to fill the box, cutting off what overhangs\n"
    "  --dither                  diffuse each pixel's colour error to its neighbours instead of\n"
    "                            truncating (Floyd-Steinberg)\n"
    "  -q, --quiet               no progress line on a terminal\n"
    "  -h, --help                show this help\n"
    "\n"
    "Exit status: 0 when every picture converted, 1 when any was refused or could not be written,\n"
    "2 for a usage error (then nothing is written).\n";

enum class TFormat { Raw, C, Png };

const char* Extension(TFormat format) {
    switch (format) {
    case TFormat::C:
        return ".c";
    case TFormat::Png:
        return ".png";
    case TFormat::Raw:
        break;
    }
    return ".dat";
}

// The picture as the box shows it, read back the way the window's surface is read: the box's
// top-left corner at SourceOrigin. There is no window to paint a preview on.
class TShownSurface final : public PixelSurface {
public:
    explicit TShownSurface(const QImage& shown) : shown_(shown) {}
    ColorValue ReadPixel(int x, int y) override {
        const QRgb rgb = shown_.pixel(x - SourceOrigin.X, y - SourceOrigin.Y);
        return static_cast<ColorValue>(qRed(rgb)) | (static_cast<ColorValue>(qGreen(rgb)) << 8) |
               (static_cast<ColorValue>(qBlue(rgb)) << 16);
    }
    void PaintPixel(int, int, ColorValue) override {}

private:
    const QImage& shown_;
};

// Qt's font database needs an application object, and only metafiles draw text: only they pay
// for one, on the offscreen platform, so that no display is needed whatever the environment says.
class TFontsOnDemand {
public:
    void NeedFor(const std::string& pictureName) {
        const std::string ext = PictureExtension(pictureName);
        if ((ext == "wmf" || ext == "emf") && !QCoreApplication::instance()) {
            // Starting it remarks on the environment (no XDG_RUNTIME_DIR on a server): a script's
            // stderr carries only our own messages.
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type == QtCriticalMsg || type == QtFatalMsg)
                    std::fprintf(stderr, "%s\n", qPrintable(text));
            });
            application_ = std::make_unique<QGuiApplication>(argc_, argv_);
        }
    }

private:
    char name_[21] = "ovrix-logo-converter";
    char platformOption_[10] = "-platform";
    char platform_[10] = "offscreen";
    char* argv_[4] = {name_, platformOption_, platform_, nullptr};
    int argc_ = 3;
    std::unique_ptr<QGuiApplication> application_;
};

// A C identifier from a file's name: its letters, digits and underscores, the rest as "_".
std::string CIdentifier(const std::string& outputName) {
    std::string stem = std::filesystem::path(outputName).stem().string();
    for (char& c : stem)
        if (!std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) > 127)
            c = '_';
    // A leading underscore is the implementation's at file scope; a suffix keeps clear of keywords.
    return stem.empty() || !std::isalpha(static_cast<unsigned char>(stem[0])) ? "logo_" + stem
                                                                              : stem + "_logo";
}

std::vector<std::uint8_t> LogoAsC(std::span<const std::uint8_t> logo, const std::string& outputName,
                                  const std::string& pictureName) {
    // The picture's name in a comment: printable ASCII only (a base name cannot hold "*/").
    std::string shownName = std::filesystem::path(pictureName).filename().string();
    for (char& c : shownName)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
            c = '?';
    const std::string name = CIdentifier(outputName);
    std::string size = name + "_SIZE";
    for (char& c : size)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    std::string text = "/* The logo of " + shownName +
                       ": 176 x 132 pixels of one 3-3-2 byte each (red in bits 7-5, green in 4-2,\n"
                       "   blue in 1-0), row by row from the top left, then 320 zero bytes. */\n"
                       "#define " +
                       size + " " + std::to_string(logo.size()) + "\n\nconst unsigned char " + name + "[" +
                       size + "] = {\n";
    char hex[8];
    for (std::size_t i = 0; i < logo.size(); ++i) {
        std::snprintf(hex, sizeof hex, "0x%02x,", logo[i]);
        text += i % 16 == 0 ? "    " : " ";
        text += hex;
        if (i % 16 == 15 || i + 1 == logo.size())
            text += '\n';
    }
    text += "};\n";
    return {text.begin(), text.end()};
}

// The name a picture's logo is written to.
std::string OutputName(const std::string& picture, const std::optional<std::string>& output,
                       bool outputIsFolder, TFormat format) {
    if (output && !outputIsFolder)
        return *output;
    const auto slash = picture.find_last_of('/');
    std::string base = slash == std::string::npos ? picture : picture.substr(slash + 1);
    if (const auto dot = base.find_last_of('.'); dot != std::string::npos)
        base.erase(dot);
    base += Extension(format);
    if (!output)
        return slash == std::string::npos ? base : picture.substr(0, slash + 1) + base;
    return output->back() == '/' ? *output + base : *output + "/" + base;
}

// How two names are told to be the same file before either exists.
std::string SameFileKey(const std::string& name) {
    std::error_code ec;
    const auto key = std::filesystem::weakly_canonical(std::filesystem::absolute(name, ec), ec);
    return ec ? name : key.string();
}

// While it lives, an interrupt or a termination waits: a logo half written when Ctrl-C comes would
// leave its temporary file behind. The signal is taken as soon as the file is in place.
class TSignalsHeld {
public:
    TSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            sigaddset(&held, signal);
        ::sigprocmask(SIG_BLOCK, &held, &before_);
    }
    ~TSignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
    TSignalsHeld(const TSignalsHeld&) = delete;
    TSignalsHeld& operator=(const TSignalsHeld&) = delete;

private:
    sigset_t before_;
};

// One updating line on a terminal; nothing when stderr is redirected or -q was given.
class TProgress {
public:
    TProgress(bool quiet, int total) : shown_(!quiet && ::isatty(STDERR_FILENO)), total_(total) {}
    ~TProgress() { Clear(); }
    void Show(int done, const std::string& name) {
        if (!shown_)
            return;
        std::string line =
            FormatMessage(CliMsg::ProgressFmt, {std::to_string(done), std::to_string(total_), name});
        // One line only: a line that wraps could not be taken back. A long name loses its start.
        winsize terminal{};
        if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &terminal) == 0 && terminal.ws_col > 20) {
            const auto isLead = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
            std::size_t columns = std::count_if(line.begin(), line.end(), isLead);
            const std::size_t nameAt = line.size() - name.size();
            std::size_t cut = nameAt;
            while (columns + 3 >= terminal.ws_col && cut < line.size()) {
                columns -= isLead(line[cut]) ? 1 : 0;
                ++cut;
            }
            while (cut < line.size() && !isLead(line[cut]))
                ++cut;
            if (cut > nameAt)
                line = line.substr(0, nameAt) + "..." + line.substr(cut);
        }
        line = "\r\033[K" + line;
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }
    // Before a message, and at the end: the line goes away.
    void Clear() {
        if (shown_)
            std::fputs("\r\033[K", stderr);
    }

private:
    bool shown_;
    int total_;
};

} // namespace

void ConvertPictureFile(const std::string& name, TPlacement placement, bool dither) {
    TPicture picture;
    picture.SetPlacement(placement);
    picture.LoadFromFile(name);
    const QImage shown = RenderShown(*picture.Graphic(), QColor::fromRgb(ClBtnFace));
    TShownSurface surface(shown);
    SampleLogo(surface, dither);
}

int RunConvert(int argc, char** argv) {
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")}, QString(),
                                    QStringLiteral("FILE"));
    const QCommandLineOption format(QStringLiteral("format"), QString(), QStringLiteral("FORMAT"));
    const QCommandLineOption fit(QStringLiteral("fit"), QString());
    const QCommandLineOption fill(QStringLiteral("fill"), QString());
    const QCommandLineOption dither(QStringLiteral("dither"), QString());
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")}, QString());
    parser.addOptions({help, output, format, fit, fill, dither, quiet});
    if (!parser.parse(CommandArguments(argc, argv)))
        return UsageError("convert", parser.errorText().toStdString());
    if (parser.isSet(help)) {
        std::fputs(Help, stdout);
        return ExitOk;
    }

    TFormat outputFormat = TFormat::Raw;
    if (parser.isSet(format)) {
        const QString value = parser.value(format);
        if (value == QLatin1String("c"))
            outputFormat = TFormat::C;
        else if (value == QLatin1String("png"))
            outputFormat = TFormat::Png;
        else if (value != QLatin1String("raw"))
            return UsageError("convert", FormatMessage(CliMsg::UnknownFormatFmt, {value.toStdString()}));
    }
    if (parser.isSet(fit) && parser.isSet(fill))
        return UsageError("convert", CliMsg::FitAndFill);
    const TPlacement placement = parser.isSet(fit)    ? TPlacement::Fit
                                 : parser.isSet(fill) ? TPlacement::Fill
                                                      : TPlacement::ActualSize;

    std::vector<std::string> pictures;
    for (const QString& argument : parser.positionalArguments())
        pictures.push_back(FileNameArgument(argument, argc, argv));
    if (pictures.empty())
        return UsageError("convert", CliMsg::NoPicture);

    std::optional<std::string> outputOption;
    bool outputIsFolder = false;
    if (parser.isSet(output)) {
        outputOption = FileNameArgument(parser.value(output), argc, argv);
        std::error_code ec;
        outputIsFolder = !outputOption->empty() &&
                         (outputOption->back() == '/' || std::filesystem::is_directory(*outputOption, ec));
        if (!outputIsFolder && pictures.size() > 1)
            return UsageError("convert", CliMsg::OutputIsAFile);
    }

    // Every name first: two pictures that would write one file stop the run before any writing.
    std::vector<std::string> outputs;
    std::map<std::string, std::size_t> taken;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        outputs.push_back(OutputName(pictures[i], outputOption, outputIsFolder, outputFormat));
        const auto [clash, fresh] = taken.emplace(SameFileKey(outputs.back()), i);
        if (!fresh)
            return UsageError("convert", FormatMessage(CliMsg::SameOutputFmt, {pictures[clash->second],
                                                                               pictures[i], outputs.back()}));
    }

    TFontsOnDemand fonts;
    TProgress progress(parser.isSet(quiet), static_cast<int>(pictures.size()));
    int status = ExitOk;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        progress.Show(static_cast<int>(i + 1), pictures[i]);
        try {
            fonts.NeedFor(pictures[i]);
            ConvertPictureFile(pictures[i], placement, parser.isSet(dither));
        } catch (const Exception& e) {
            progress.Clear();
            ReportError(pictures[i], e.Message());
            status = ExitFailed;
            continue;
        } catch (const std::bad_alloc&) {
            progress.Clear();
            ReportError(pictures[i], Msg::OutOfMemory);
            status = ExitFailed;
            continue;
        }
        const std::span<const std::uint8_t> logo(LogoBuffer.data(), LogoFileSize);
        try {
            const TSignalsHeld held;
            switch (outputFormat) {
            case TFormat::Raw:
                ReplaceFileBytes(outputs[i], logo);
                break;
            case TFormat::C:
                ReplaceFileBytes(outputs[i], LogoAsC(logo, outputs[i], pictures[i]));
                break;
            case TFormat::Png:
                ReplaceFileBytes(outputs[i], PreviewPng(logo.first(LogoPixelCount), 1));
                break;
            }
        } catch (const EInOutError& e) {
            progress.Clear();
            ReportWriteError(outputs[i], e.ErrorCode(), e.Message());
            status = ExitFailed;
        } catch (const Exception& e) {
            progress.Clear();
            ReportError(outputs[i], e.Message());
            status = ExitFailed;
        }
    }
    return status;
}
