/*
 * Answers the arguments that need no window and leaves the rest to the caller by returning -1. The
 * words "help" and "view" are looked at before parsing, because the parser here knows only the
 * program's two options. Everything else is parsed as the window's arguments, with at most one
 * picture.
 */
#include "program_options.h"

#include "arguments.h"
#include "cli_support.h"
#include "exceptions.h"
#include "help_texts.h"
#include "messages.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// The command an option belongs to, for an option given without its command; null when none.
const char* CommandOfOption(std::string_view option) {
    // The names are spelled with their dashes, as the user types them. view takes "-o" as well,
    // but the answer for it here is convert.
    constexpr std::string_view ConvertOptions[] = {"-o",       "--output",  "--format", "--fit", "--fill",
                                                   "--dither", "--colours", "--strict", "-q",    "--quiet"};
    if (std::find(std::begin(ConvertOptions), std::end(ConvertOptions), option) != std::end(ConvertOptions))
        return "convert";
    if (option == "--scale")
        return "view";
    return nullptr;
}

bool IsHelpTopic(std::string_view word) {
    return word == "convert" || word == "view" || word == "help";
}

} // namespace

int RunProgramOptions(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]) == "help") {
        // The last word is the one named in the error: "help view extra" complains of "extra".
        if (argc > 3 || (argc == 3 && !IsHelpTopic(argv[2])))
            return UsageError("", FormatMessage(CliMsg::UnknownCommandFmt, argv[argc - 1]));
        const std::string_view topic = argc == 3 ? argv[2] : "";
        std::fputs(HelpText(topic == "help" ? "" : topic).c_str(), stdout);
        return ExitOk;
    }
    // Must come before the parser, which would refuse view's own options such as --scale.
    if (argc >= 2 && std::string_view(argv[1]) == "view")
        return -1;

    TArguments parser{{"h", "help"}, {"v", "version"}};
    if (!parser.Parse(argc, argv, 1)) {
        // A known option in the wrong place gets a hint to its command; any other failure keeps
        // the parser's message.
        if (const char* command = CommandOfOption(parser.FailedOption()))
            return UsageError("",
                              FormatMessage(CliMsg::OptionOfCommandFmt, {parser.FailedOption(), command}));
        return UsageError("", parser.Error());
    }
    if (parser.IsSet("help")) {
        std::fputs(HelpText("").c_str(), stdout);
        return ExitOk;
    }
    if (parser.IsSet("version")) {
        std::printf("%s %s\n", ProgramName, OVRIX_VERSION);
        return ExitOk;
    }
    if (parser.Positional().size() > 1)
        return UsageError("", CliMsg::OnePicture);
    return -1;
}
