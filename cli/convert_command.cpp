#include "convert_command.h"

#include "arguments.h"
#include "cli_messages.h"
#include "cli_support.h"
#include "conversion.h"
#include "conversion_words.h"
#include "exceptions.h"
#include "file_io.h"
#include "framing_options.h"
#include "help_texts.h"
#include "messages.h"
#include "options.h"
#include "output_formats.h"
#include "picture.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The name a picture's logo is written to.
std::string OutputName(const std::string& picture, const std::optional<std::string>& output,
                       bool outputIsFolder, const TOutputFormat& format) {
    if (output && !outputIsFolder)
        return *output;
    const auto slash = picture.find_last_of('/');
    const std::string base = LogoNameOf(picture, format);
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

// What the command line asks of convert.
struct TConvertRequest {
    std::vector<std::string> pictures;
    std::optional<std::string> output;
    const TOutputFormat* format = nullptr; // as --format names it; null when not given
    TConversion conversion;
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
    const TOutputFormat* format = &RawFormat();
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
            return UsageError("convert", FormatMessage(ConvertMsg::UnknownFormatFmt,
                                                       {parser.Value("format"), FormatNames()}));
    }
    // Framing: each option read in turn; a bad value is a usage error that names its option.
    for (const auto& [option, read] : FramingOptions)
        for (const std::string& value : parser.Values(option))
            if (const std::string wrong = read(value, request.conversion.framing); !wrong.empty())
                return UsageError("convert", wrong);
    if (parser.IsSet("fit") && parser.IsSet("fill"))
        return UsageError("convert", CliMsg::FitAndFill);
    request.conversion.placement = parser.IsSet("fit")    ? TPlacement::Fit
                                   : parser.IsSet("fill") ? TPlacement::Fill
                                                          : TPlacement::ActualSize;
    // --dither is the short way to say --colours dither.
    request.conversion.colours =
        parser.IsSet("dither") ? TColourReduction::Dither : TColourReduction::Truncate;
    if (parser.IsSet("colours")) {
        const std::optional<TColourReduction> named = ColourReductionNamed(parser.Value("colours"));
        if (!named)
            return UsageError("convert", FormatMessage(CliMsg::UnknownColoursFmt, parser.Value("colours")));
        if (parser.IsSet("dither") && *named != TColourReduction::Dither)
            return UsageError("convert",
                              FormatMessage(CliMsg::DitherContradictsFmt, parser.Value("colours")));
        request.conversion.colours = *named;
    }
    if (parser.IsSet("device") &&
        !ReadDeviceOption("convert", parser.Value("device"), request.conversion.device))
        return ExitUsage;
    request.conversion.followOrientation = parser.IsSet(AutoOrientOption);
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

    plan.format = request.format ? request.format : &RawFormat();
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

// Standard input's bytes, and the kind they show.
TPictureSource StandardInput() {
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    std::uint8_t chunk[65536];
    for (ssize_t n; (n = ::read(STDIN_FILENO, chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EInOutError(InOutErrorCode(errno, FileStep::OpenToRead));
        bytes->insert(bytes->end(), chunk, chunk + n);
    }
    std::string kind = PictureKindOfBytes(*bytes);
    if (kind.empty())
        throw EInvalidGraphic(CliMsg::StdinKindUnknown);
    return {"-", std::move(bytes), std::move(kind)};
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
    TPictureSource source{picture, nullptr, {}};
    if (picture == "-") {
        try {
            source = StandardInput();
        } catch (const Exception& e) {
            progress.Clear();
            ReportFailure(picture, e);
            return false;
        } catch (const std::bad_alloc&) {
            progress.Clear();
            ReportError(picture, Msg::OutOfMemory);
            return false;
        }
    }
    const TLogoTarget logo{plan.format, job.output,
                           plan.toStandardOutput ? CliMsg::StandardOutput : job.output,
                           plan.toStandardOutput ? STDOUT_FILENO : -1};
    return ConvertAndWrite(
        source, logo, request.conversion, request.strict,
        [&](const std::string& line) {
            progress.Clear();
            std::fputs((line + "\n").c_str(), stderr);
        },
        batch);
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
