#include "program_options.h"

#include "arguments.h"
#include "cli_messages.h"
#include "cli_support.h"
#include "exceptions.h"
#include "help_texts.h"
#include "options.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr std::string_view CommandNames[] = {"convert", "view", "help"};

bool IsHelpTopic(std::string_view word) {
    return std::find(std::begin(CommandNames), std::end(CommandNames), word) != std::end(CommandNames);
}

// How many letters to insert, delete, change or swap with a neighbour to make `b` of `a`.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The command `word` is a slip of, or empty: two slips at most, and fewer than the word has letters.
std::string_view NearestCommand(std::string_view word) {
    std::string_view nearest;
    std::size_t best = 3;
    for (std::string_view command : CommandNames)
        if (const std::size_t distance = EditDistance(word, command);
            distance < best && distance < word.size()) {
            best = distance;
            nearest = command;
        }
    return nearest;
}

// Whether the window's argument `word` is meant as a command rather than a picture: no file of that
// name, and nothing in it that a file name has and a command has not (a folder, an extension).
bool LooksLikeACommand(std::string_view word) {
    struct stat st {};
    if (word.empty() || ::lstat(std::string(word).c_str(), &st) == 0)
        return false;
    return word.find_first_of("./\\") == std::string_view::npos;
}

int UnknownCommand(std::string_view word) {
    const std::string_view nearest = NearestCommand(word);
    return UsageError("", nearest.empty() ? FormatMessage(CliMsg::UnknownCommandFmt, word)
                                          : FormatMessage(CliMsg::DidYouMeanFmt, {word, nearest}));
}

} // namespace

int RunProgramOptions(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]) == "help") {
        if (argc > 3 || (argc == 3 && !IsHelpTopic(argv[2])))
            return UnknownCommand(argv[argc - 1]);
        const std::string_view topic = argc == 3 ? argv[2] : "";
        std::fputs(HelpText(topic == "help" ? "" : topic).c_str(), stdout);
        return ExitOk;
    }
    if (argc >= 2 && std::string_view(argv[1]) == "view")
        return -1;

    TArguments parser(OptionsOf(""));
    if (!parser.Parse(argc, argv, 1)) {
        const std::string_view command = CommandWithOption(parser.FailedOption(), "");
        if (!command.empty())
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
    // The first word names a command when it is no picture's name: a slip such as "convrt".
    if (argc >= 2 && !parser.Positional().empty() && parser.Positional().front() == argv[1] &&
        LooksLikeACommand(argv[1]))
        return UnknownCommand(argv[1]);
    if (parser.Positional().size() > 1)
        return UsageError("", CliMsg::OnePicture);
    return -1;
}
