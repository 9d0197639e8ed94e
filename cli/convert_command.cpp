#include "convert_command.h"

#include "arguments.h"
#include "cli_support.h"
#include "exceptions.h"
#include "file_io.h"
#include "framing.h"
#include "framing_options.h"
#include "help_texts.h"
#include "logo.h"
#include "messages.h"
#include "picture.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class TFormat { Raw, C, Png };

// The format a --format value names; none for any other word.
std::optional<TFormat> FormatNamed(std::string_view word) {
    if (word == "raw")
        return TFormat::Raw;
    if (word == "c")
        return TFormat::C;
    if (word == "png")
        return TFormat::Png;
    return std::nullopt;
}

// The format an output file's extension names: .c, .png, and .dat (the logo file's own); none for
// any other extension, which -o takes as raw unless --format says otherwise.
std::optional<TFormat> FormatOfExtension(const std::string& name) {
    const std::string extension = PictureExtension(name);
    if (extension == "c")
        return TFormat::C;
    if (extension == "png")
        return TFormat::Png;
    if (extension == "dat")
        return TFormat::Raw;
    return std::nullopt;
}

const char* FormatName(TFormat format) {
    switch (format) {
    case TFormat::C:
        return "c";
    case TFormat::Png:
        return "png";
    case TFormat::Raw:
        break;
    }
    return "raw";
}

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
    explicit TShownSurface(const TRgbImage& shown) : shown_(shown) {}
    ColorValue ReadPixel(int x, int y) override {
        const TRgb rgb = shown_.Pixel(x - SourceOrigin.X, y - SourceOrigin.Y);
        return static_cast<ColorValue>(RedOf(rgb)) | (static_cast<ColorValue>(GreenOf(rgb)) << 8) |
               (static_cast<ColorValue>(BlueOf(rgb)) << 16);
    }
    void PaintPixel(int, int, ColorValue) override {}

private:
    const TRgbImage& shown_;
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

// The length of the UTF-8 sequence of a printable character at `at`, or 0: controls (C0, DEL, C1),
// overlong forms, surrogates and bytes that are not UTF-8 are not printable.
std::size_t PrintableUtf8(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    if (lead >= 0x20 && lead < 0x7F)
        return 1;
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < Least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code < 0xA0)
        return 0;
    return length;
}

std::vector<std::uint8_t> LogoAsC(std::span<const std::uint8_t> logo, const std::string& outputName,
                                  const std::string& pictureName) {
    // The picture's name in a comment, as it is where it is printable UTF-8 (a base name cannot hold
    // "*/"), with "?" for each byte that is not.
    const std::string fileName = std::filesystem::path(pictureName).filename().string();
    std::string shownName;
    for (std::size_t at = 0; at < fileName.size();) {
        const std::size_t length = PrintableUtf8(fileName, at);
        shownName += length == 0 ? std::string("?") : fileName.substr(at, length);
        at += length == 0 ? 1 : length;
    }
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
        showing_ = true;
    }
    // Before a message, and at the end: the line goes away.
    void Clear() {
        if (showing_)
            std::fputs("\r\033[K", stderr);
        showing_ = false;
    }

private:
    bool shown_;
    bool showing_ = false;
    int total_;
};

} // namespace

std::vector<std::string> ConvertPictureFile(const std::string& name, TPlacement placement,
                                            TColourReduction colours, const TFraming& framing) {
    TPicture picture;
    picture.SetPlacement(placement);
    if (!framing.Default())
        picture.SetFraming(std::make_shared<const TFraming>(framing), false);
    if (name == "-") {
        // Standard input: its kind told by its first bytes.
        auto bytes = std::make_shared<std::vector<std::uint8_t>>();
        std::uint8_t chunk[65536];
        for (ssize_t n; (n = ::read(STDIN_FILENO, chunk, sizeof chunk)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw EInOutError(InOutErrorCode(errno, FileStep::OpenToRead));
            bytes->insert(bytes->end(), chunk, chunk + n);
        }
        const std::string kind = PictureKindOfBytes(*bytes);
        if (kind.empty())
            throw EInvalidGraphic(CliMsg::StdinKindUnknown);
        picture.LoadFromBytes(std::move(bytes), kind);
    } else {
        picture.LoadFromFile(name);
    }
    const TComposed composed = ComposeFramed(picture.Graphic(), framing);
    if (composed.error)
        std::rethrow_exception(composed.error);
    PackShown(composed.image, picture.Graphic(), framing, colours);
    return picture.Graphic()->Warnings();
}

void PackShown(const TRgbImage& shown, const TGraphic* graphic, const TFraming& framing,
               TColourReduction colours) {
    TShownSurface surface(shown);
    // Dithering leaves what the picture does not cover flat: the part of the box it lies on, which
    // is the same part of the logo.
    const TRect covered = CoveredArea(graphic, framing);
    SampleLogo(surface, colours, LogoRect{covered.Left, covered.Top, covered.Width, covered.Height});
}

namespace {

// The device number and inode of each picture that exists, to tell an output that is one of them
// whatever its spelling (another path, a symbolic or a hard link).
std::map<std::pair<dev_t, ino_t>, std::size_t> PictureFiles(const std::vector<std::string>& pictures) {
    std::map<std::pair<dev_t, ino_t>, std::size_t> files;
    struct stat st {};
    for (std::size_t i = 0; i < pictures.size(); ++i)
        if (::stat(pictures[i].c_str(), &st) == 0)
            files.emplace(std::pair{st.st_dev, st.st_ino}, i);
    return files;
}

// Converts and writes one picture; false when it failed, with the failure reported.
bool ConvertOne(const std::string& picture, const std::string& output, TFormat format, TPlacement placement,
                const TFraming& framing, TColourReduction colours, bool strict, TSyncBatch* batch,
                TProgress& progress) {
    const std::string extension = PictureExtension(picture);
    const auto kinds = PictureExtensions();
    if (picture != "-" && std::find(kinds.begin(), kinds.end(), extension) == kinds.end()) {
        progress.Clear();
        ReportError(picture,
                    FormatMessage(CliMsg::KindsReadFmt,
                                  {FormatMessage(Msg::UnknownExtensionFmt, extension), KindsRead()}));
        return false;
    }
    std::vector<std::string> warnings;
    try {
        warnings = ConvertPictureFile(picture, placement, colours, framing);
    } catch (const Exception& e) {
        progress.Clear();
        ReportError(picture, e.Message());
        return false;
    } catch (const std::bad_alloc&) {
        progress.Clear();
        ReportError(picture, Msg::OutOfMemory);
        return false;
    }
    if (!warnings.empty())
        progress.Clear();
    for (const std::string& warning : warnings)
        if (strict)
            ReportError(picture, warning);
        else
            ReportWarning(picture, warning);
    if (strict && !warnings.empty())
        return false;

    const std::span<const std::uint8_t> logo(LogoBuffer.data(), LogoFileSize);
    try {
        const TSignalsHeld held;
        switch (format) {
        case TFormat::Raw:
            ReplaceFileBytes(output, logo, batch);
            break;
        case TFormat::C:
            ReplaceFileBytes(output, LogoAsC(logo, output, picture), batch);
            break;
        case TFormat::Png:
            ReplaceFileBytes(output, PreviewPng(logo.first(LogoPixelCount), 1), batch);
            break;
        }
    } catch (const EInOutError& e) {
        progress.Clear();
        ReportWriteError(output, e.ErrorCode(), e.Message());
        return false;
    } catch (const Exception& e) {
        progress.Clear();
        ReportError(output, e.Message());
        return false;
    }
    return true;
}

} // namespace

int RunConvert(int argc, char** argv) {
    TArguments parser{{"h", "help"},
                      {"o", "output", true},
                      {"", "format", true},
                      {"", "fit"},
                      {"", "fill"},
                      {"", "dither"},
                      {"", "colours", true},
                      {"", "strict"},
                      {"q", "quiet"},
                      {"", "offset", true},
                      {"", "rotate", true},
                      {"", "flip", true},
                      {"", "background", true},
                      {"", "brightness", true},
                      {"", "contrast", true},
                      {"", "gamma", true}};
    if (!parser.Parse(argc, argv, 2))
        return UsageError("convert", parser.Error());
    if (parser.IsSet("help")) {
        std::fputs(HelpText("convert").c_str(), stdout);
        return ExitOk;
    }

    std::optional<TFormat> formatOption;
    if (parser.IsSet("format")) {
        formatOption = FormatNamed(parser.Value("format"));
        if (!formatOption)
            return UsageError("convert", FormatMessage(CliMsg::UnknownFormatFmt, parser.Value("format")));
    }
    // Framing: each option read in turn; a bad value is a usage error that names its option.
    TFraming framing;
    for (const auto& [option, read] : FramingOptions)
        for (const std::string& value : parser.Values(option))
            if (const std::string wrong = read(value, framing); !wrong.empty())
                return UsageError("convert", wrong);
    if (parser.IsSet("fit") && parser.IsSet("fill"))
        return UsageError("convert", CliMsg::FitAndFill);
    const TPlacement placement = parser.IsSet("fit")    ? TPlacement::Fit
                                 : parser.IsSet("fill") ? TPlacement::Fill
                                                        : TPlacement::ActualSize;

    // --dither is the short way to say --colours dither.
    TColourReduction colours = parser.IsSet("dither") ? TColourReduction::Dither : TColourReduction::Truncate;
    if (parser.IsSet("colours")) {
        const std::optional<TColourReduction> named = ColourReductionNamed(parser.Value("colours"));
        if (!named)
            return UsageError("convert", FormatMessage(CliMsg::UnknownColoursFmt, parser.Value("colours")));
        if (parser.IsSet("dither") && *named != TColourReduction::Dither)
            return UsageError("convert",
                              FormatMessage(CliMsg::DitherContradictsFmt, parser.Value("colours")));
        colours = *named;
    }

    const std::vector<std::string> pictures = parser.Positional();
    if (pictures.empty())
        return UsageError("convert", CliMsg::NoPicture);
    if (const auto stdinCount = std::count(pictures.begin(), pictures.end(), "-");
        stdinCount > 1 || (stdinCount == 1 && (!parser.IsSet("output") || pictures.size() > 1)))
        return UsageError("convert", CliMsg::StdinNeedsOutput);

    std::optional<std::string> outputOption;
    bool outputIsFolder = false;
    TFormat outputFormat = formatOption.value_or(TFormat::Raw);
    if (parser.IsSet("output")) {
        outputOption = parser.Value("output");
        if (outputOption->empty())
            return UsageError("convert", FormatMessage(CliMsg::NeedsValueFmt, "-o"));
        std::error_code ec;
        outputIsFolder = outputOption->back() == '/' || std::filesystem::is_directory(*outputOption, ec);
        if (!outputIsFolder && pictures.size() > 1)
            return UsageError("convert", CliMsg::OutputIsAFile);
        // A file's extension chooses the format, and must not say another than --format.
        if (!outputIsFolder) {
            const std::optional<TFormat> named = FormatOfExtension(*outputOption);
            if (formatOption && named && *named != *formatOption)
                return UsageError(
                    "convert", FormatMessage(CliMsg::FormatContradictsFmt,
                                             {FormatName(*formatOption), *outputOption, FormatName(*named)}));
            if (!formatOption)
                outputFormat = named.value_or(TFormat::Raw);
        }
    }

    // Every name first: two pictures that would write one file, or an output that is a picture,
    // stop the run before any writing.
    std::vector<std::string> outputs;
    std::map<std::string, std::size_t> taken;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        outputs.push_back(OutputName(pictures[i], outputOption, outputIsFolder, outputFormat));
        const auto [clash, fresh] = taken.emplace(SameFileKey(outputs.back()), i);
        if (!fresh)
            return UsageError("convert", FormatMessage(CliMsg::SameOutputFmt, {pictures[clash->second],
                                                                               pictures[i], outputs.back()}));
    }
    const auto pictureFiles = PictureFiles(pictures);
    struct stat st {};
    for (const std::string& output : outputs)
        if (::stat(output.c_str(), &st) == 0)
            if (const auto same = pictureFiles.find({st.st_dev, st.st_ino}); same != pictureFiles.end())
                return UsageError("convert",
                                  FormatMessage(CliMsg::SelfOverwriteFmt, {output, pictures[same->second]}));

    if (outputIsFolder && !MakeFolder(*outputOption))
        return ExitFailed;

    // A batch is flushed to the disk once, at its end; a single logo before the command ends.
    std::optional<TSyncBatch> batch;
    if (pictures.size() > 1)
        batch.emplace();
    const bool quiet = parser.IsSet("quiet");
    TProgress progress(quiet, static_cast<int>(pictures.size()));
    std::size_t failed = 0;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        progress.Show(static_cast<int>(i + 1), pictures[i]);
        if (!ConvertOne(pictures[i], outputs[i], outputFormat, placement, framing, colours,
                        parser.IsSet("strict"), batch ? &*batch : nullptr, progress))
            ++failed;
    }
    progress.Clear();
    if (batch)
        for (const TSyncBatch::TFailure& failure : batch->Flush()) {
            ReportWriteError(failure.Name, failure.ErrorCode, EInOutError(failure.ErrorCode).Message());
            ++failed;
        }
    // A batch says how it went when anything failed, and always to a person watching.
    if (pictures.size() > 1 && (failed > 0 || (!quiet && ::isatty(STDERR_FILENO)))) {
        const std::string summary =
            FormatMessage("%s convert: ", ProgramName) +
            FormatMessage(CliMsg::SummaryFmt,
                          {std::to_string(pictures.size() - std::min(failed, pictures.size())),
                           std::to_string(failed)}) +
            "\n";
        std::fputs(summary.c_str(), stderr);
    }
    return failed == 0 ? ExitOk : ExitFailed;
}
