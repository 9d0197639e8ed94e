#include "convert_command.h"

#include "arguments.h"
#include "cli_messages.h"
#include "cli_support.h"
#include "exceptions.h"
#include "file_io.h"
#include "framing.h"
#include "framing_options.h"
#include "help_texts.h"
#include "logo.h"
#include "messages.h"
#include "options.h"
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
    if (outputName == "-")
        return "logo";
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

} // namespace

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
    // Standard output has no name of its own: the array is named after the picture.
    const std::string name = CIdentifier(outputName == "-" ? fileName : outputName);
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

namespace {

std::vector<std::uint8_t> RawBytes(std::span<const std::uint8_t> logo, const std::string&,
                                   const std::string&) {
    return {logo.begin(), logo.end()};
}

std::vector<std::uint8_t> PngBytes(std::span<const std::uint8_t> logo, const std::string&,
                                   const std::string&) {
    return PreviewPng(logo.first(LogoPixelCount), 1);
}

// What convert writes: one row a format.
struct TOutputFormat {
    std::string_view name;      // as --format names it, and as messages do
    std::string_view extension; // of a logo named after its picture; -o's extension chooses it
    std::vector<std::uint8_t> (*bytes)(std::span<const std::uint8_t> logo, const std::string& outputName,
                                       const std::string& pictureName);
};
constexpr TOutputFormat OutputFormats[] = {
    {"raw", "dat", RawBytes}, {"c", "c", LogoAsC}, {"png", "png", PngBytes}};
constexpr const TOutputFormat* RawFormat = &OutputFormats[0];

// The format a --format value names; null for any other word.
const TOutputFormat* FormatNamed(std::string_view word) {
    for (const TOutputFormat& format : OutputFormats)
        if (format.name == word)
            return &format;
    return nullptr;
}

// The format an output file's extension names; null for any other extension, which -o takes as raw
// unless --format says otherwise.
const TOutputFormat* FormatOfExtension(const std::string& name) {
    const std::string extension = PictureExtension(name);
    for (const TOutputFormat& format : OutputFormats)
        if (format.extension == extension)
            return &format;
    return nullptr;
}

// "raw, c or png".
std::string FormatNames() {
    std::string names;
    for (std::size_t i = 0; i < std::size(OutputFormats); ++i)
        names += (i == 0                              ? ""
                  : i + 1 == std::size(OutputFormats) ? " or "
                                                      : ", ") +
                 std::string(OutputFormats[i].name);
    return names;
}

// The name a picture's logo is written to.
std::string OutputName(const std::string& picture, const std::optional<std::string>& output,
                       bool outputIsFolder, const TOutputFormat& format) {
    if (output && !outputIsFolder)
        return *output;
    const auto slash = picture.find_last_of('/');
    std::string base = slash == std::string::npos ? picture : picture.substr(slash + 1);
    if (const auto dot = base.find_last_of('.'); dot != std::string::npos)
        base.erase(dot);
    base += "." + std::string(format.extension);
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
                                            TColourReduction colours, const TFraming& framing,
                                            bool followOrientation) {
    TPicture picture;
    picture.SetPlacement(placement);
    picture.SetFollowOrientation(followOrientation);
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
    const TFraming shown = picture.Oriented(framing);
    const TComposed composed = ComposeFramed(picture.Graphic(), shown);
    if (composed.error)
        std::rethrow_exception(composed.error);
    PackShown(composed.image, picture.Graphic(), shown, colours);
    return picture.Warnings();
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

// What the command line asks of convert.
struct TConvertRequest {
    std::vector<std::string> pictures;
    std::optional<std::string> output;
    const TOutputFormat* format = nullptr; // as --format names it; null when not given
    TPlacement placement = TPlacement::ActualSize;
    TFraming framing;
    TColourReduction colours = TColourReduction::Truncate;
    bool followOrientation = false; // the photo's EXIF orientation before the framing
    bool strict = false;
    bool quiet = false;
};

// Where each logo goes, and how.
struct TConvertPlan {
    struct TJob {
        std::string picture;
        std::string output;
    };
    std::vector<TJob> jobs;
    const TOutputFormat* format = RawFormat;
    bool toStandardOutput = false;
    std::optional<std::string> folder; // made, with its parents, before anything is written
};

// A result that is not yet the exit status: go on.
constexpr int GoOn = -1;

// Reads the command line into `request`. Returns GoOn, or the exit status of a help or a usage error.
int ParseConvert(int argc, char** argv, TConvertRequest& request) {
    TArguments parser(OptionsOf("convert"));
    if (!parser.Parse(argc, argv, 2))
        return UsageError("convert", parser.Error());
    if (parser.IsSet("help")) {
        std::fputs(HelpText("convert").c_str(), stdout);
        return ExitOk;
    }
    if (parser.IsSet("format")) {
        request.format = FormatNamed(parser.Value("format"));
        if (!request.format)
            return UsageError(
                "convert", FormatMessage(CliMsg::UnknownFormatFmt, {parser.Value("format"), FormatNames()}));
    }
    // Framing: each option read in turn; a bad value is a usage error that names its option.
    for (const auto& [option, read] : FramingOptions)
        for (const std::string& value : parser.Values(option))
            if (const std::string wrong = read(value, request.framing); !wrong.empty())
                return UsageError("convert", wrong);
    if (parser.IsSet("fit") && parser.IsSet("fill"))
        return UsageError("convert", CliMsg::FitAndFill);
    request.placement = parser.IsSet("fit")    ? TPlacement::Fit
                        : parser.IsSet("fill") ? TPlacement::Fill
                                               : TPlacement::ActualSize;
    // --dither is the short way to say --colours dither.
    request.colours = parser.IsSet("dither") ? TColourReduction::Dither : TColourReduction::Truncate;
    if (parser.IsSet("colours")) {
        const std::optional<TColourReduction> named = ColourReductionNamed(parser.Value("colours"));
        if (!named)
            return UsageError("convert", FormatMessage(CliMsg::UnknownColoursFmt, parser.Value("colours")));
        if (parser.IsSet("dither") && *named != TColourReduction::Dither)
            return UsageError("convert",
                              FormatMessage(CliMsg::DitherContradictsFmt, parser.Value("colours")));
        request.colours = *named;
    }
    request.followOrientation = parser.IsSet(AutoOrientOption);
    request.strict = parser.IsSet("strict");
    request.quiet = parser.IsSet("quiet");
    request.pictures = parser.Positional();
    if (parser.IsSet("output")) {
        request.output = parser.Value("output");
        if (request.output->empty())
            return UsageError("convert", FormatMessage(CliMsg::NeedsValueFmt, "-o"));
    }
    return GoOn;
}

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

// Every name first: two pictures that would write one file, an output that is a picture or of a
// kind not written stop the run before any writing. Returns GoOn, or the usage error's status.
int PlanConvert(const TConvertRequest& request, TConvertPlan& plan) {
    const std::vector<std::string>& pictures = request.pictures;
    if (pictures.empty())
        return UsageError("convert", CliMsg::NoPicture);
    if (const auto stdinCount = std::count(pictures.begin(), pictures.end(), "-");
        stdinCount > 1 || (stdinCount == 1 && (!request.output || pictures.size() > 1)))
        return UsageError("convert", CliMsg::StdinNeedsOutput);

    plan.format = request.format ? request.format : RawFormat;
    bool outputIsFolder = false;
    std::string refused; // an output of a kind not written, told after a worse fault

    if (const std::optional<std::string>& output = request.output) {
        plan.toStandardOutput = *output == "-";
        std::error_code ec;
        outputIsFolder =
            !plan.toStandardOutput && (output->back() == '/' || std::filesystem::is_directory(*output, ec));
        if (!outputIsFolder && pictures.size() > 1)
            return UsageError("convert", CliMsg::OutputIsAFile);
        if (outputIsFolder)
            plan.folder = *output;
        // A file's extension chooses the format, and must not say another than --format, nor name a
        // picture kind that is not written.
        if (!outputIsFolder && !plan.toStandardOutput) {
            const TOutputFormat* named = FormatOfExtension(*output);
            const std::string extension = PictureExtension(*output);
            const auto kinds = PictureExtensions();
            if (!named && std::find(kinds.begin(), kinds.end(), extension) != kinds.end())
                refused = FormatMessage(CliMsg::ExtensionNotWrittenFmt, {*output, extension, "convert"});
            if (request.format && named && named != request.format)
                return UsageError("convert", FormatMessage(CliMsg::FormatContradictsFmt,
                                                           {request.format->name, *output, named->name}));
            if (!request.format && named)
                plan.format = named;
        }
    }

    std::map<std::string, std::size_t> taken;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        plan.jobs.push_back(
            {pictures[i], OutputName(pictures[i], request.output, outputIsFolder, *plan.format)});
        const std::string& output = plan.jobs.back().output;
        const auto [clash, fresh] = taken.emplace(SameFileKey(output), i);
        if (!fresh)
            return UsageError("convert", FormatMessage(CliMsg::SameOutputFmt,
                                                       {pictures[clash->second], pictures[i], output}));
    }
    if (plan.toStandardOutput)
        return GoOn;
    const auto pictureFiles = PictureFiles(pictures);
    struct stat st {};
    for (const TConvertPlan::TJob& job : plan.jobs)
        if (::stat(job.output.c_str(), &st) == 0)
            if (const auto same = pictureFiles.find({st.st_dev, st.st_ino}); same != pictureFiles.end())
                return UsageError(
                    "convert", FormatMessage(CliMsg::SelfOverwriteFmt, {job.output, pictures[same->second]}));
    return refused.empty() ? GoOn : UsageError("convert", refused);
}

// Converts and writes one picture; false when it failed, with the failure reported.
bool ConvertOne(const TConvertRequest& request, const TConvertPlan& plan, const TConvertPlan::TJob& job,
                TSyncBatch* batch, TProgress& progress) {
    const std::string& picture = job.picture;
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
        warnings = ConvertPictureFile(picture, request.placement, request.colours, request.framing,
                                      request.followOrientation);
    } catch (const Exception& e) {
        progress.Clear();
        ReportFailure(picture, e);
        return false;
    } catch (const std::bad_alloc&) {
        progress.Clear();
        ReportError(picture, Msg::OutOfMemory);
        return false;
    }
    if (!warnings.empty())
        progress.Clear();
    for (const std::string& warning : warnings)
        if (request.strict)
            ReportError(picture, warning);
        else
            ReportWarning(picture, warning);
    if (request.strict && !warnings.empty())
        return false;

    const std::span<const std::uint8_t> logo(LogoBuffer.data(), LogoFileSize);
    const std::string shownOutput = plan.toStandardOutput ? CliMsg::StandardOutput : job.output;
    try {
        const std::vector<std::uint8_t> bytes = plan.format->bytes(logo, job.output, picture);
        if (plan.toStandardOutput)
            WriteDescriptorBytes(STDOUT_FILENO, bytes);
        else
            ReplaceFileBytes(job.output, bytes, batch);
    } catch (const Exception& e) {
        progress.Clear();
        ReportFailure(shownOutput, e);
        return false;
    }
    return true;
}

// Writes what the plan says; returns the exit status.
int RunPlan(const TConvertRequest& request, const TConvertPlan& plan) {
    if (plan.folder && !MakeFolder(*plan.folder))
        return ExitFailed;
    // A batch is flushed to the disk once, at its end; a single logo before the command ends.
    std::optional<TSyncBatch> batch;
    if (plan.jobs.size() > 1)
        batch.emplace();
    TProgress progress(request.quiet, static_cast<int>(plan.jobs.size()));
    std::size_t failed = 0;
    for (std::size_t i = 0; i < plan.jobs.size(); ++i) {
        progress.Show(static_cast<int>(i + 1), plan.jobs[i].picture);
        if (!ConvertOne(request, plan, plan.jobs[i], batch ? &*batch : nullptr, progress))
            ++failed;
    }
    progress.Clear();
    if (batch)
        for (const TSyncBatch::TFailure& failure : batch->Flush()) {
            ReportWriteError(failure.Name, failure.ErrorCode, EInOutError(failure.ErrorCode).Message());
            ++failed;
        }
    // A batch says how it went when anything failed, and always to a person watching.
    const std::size_t total = plan.jobs.size();
    if (total > 1 && (failed > 0 || (!request.quiet && ::isatty(STDERR_FILENO)))) {
        const std::string summary =
            FormatMessage("%s convert: ", ProgramName) +
            FormatMessage(CliMsg::SummaryFmt,
                          {std::to_string(total - std::min(failed, total)), std::to_string(failed)}) +
            "\n";
        std::fputs(summary.c_str(), stderr);
    }
    return failed == 0 ? ExitOk : ExitFailed;
}

} // namespace

int RunConvert(int argc, char** argv) {
    // A pipe whose reader has gone is a failure to report, not a silent end; Ctrl-C leaves no
    // temporary file behind.
    std::signal(SIGPIPE, SIG_IGN);
    RemoveTemporaryFileOnSignals();
    TConvertRequest request;
    if (const int status = ParseConvert(argc, argv, request); status != GoOn)
        return status;
    TConvertPlan plan;
    if (const int status = PlanConvert(request, plan); status != GoOn)
        return status;
    return RunPlan(request, plan);
}
