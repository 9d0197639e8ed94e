// Help and usage errors: each help fits 80 columns, "help" gives the help, and a usage error says
// what was wrong, then the usage lines.
#include "run_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <tuple>

namespace {

// The lines of `text` wider than 80 columns (characters, not bytes).
std::vector<std::string> WideLines(const std::string& text) {
    std::vector<std::string> wide;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::size_t columns = 0;
        // In UTF-8 every byte after the first of a character has the form 10xxxxxx, which the mask
        // turns into 0x80. Such bytes add nothing: "é" is the two bytes C3 A9 and counts as one
        // column.
        for (const char c : line)
            columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (columns > 80)
            wide.push_back(line);
    }
    return wide;
}

// Ends each error found before a command has taken over. Errors are compared whole, so a change to
// the program's usage lines has to be made here too.
const std::string ProgramUsage = "Usage: ovrix-logo-converter [PICTURE]\n"
                                 "       ovrix-logo-converter convert [options] PICTURE...\n"
                                 "       ovrix-logo-converter view LOGO [-o PNG] [--scale N]\n"
                                 "       ovrix-logo-converter devices\n"
                                 "       ovrix-logo-converter help [COMMAND]\n"
                                 "Try 'ovrix-logo-converter --help'.\n";

} // namespace

TEST(Usage, EveryHelpFitsEightyColumnsAndHelpIsACommand) {
    const TRun help = RunProgram({"--help"});
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(help.out.rfind("Usage: ovrix-logo-converter [PICTURE]\n", 0), 0u) << help.out;
    // Each row pairs one way of asking for help with the text another way gave. The expected texts
    // come from the program itself, so rewording a help does not break the comparison.
    const std::pair<std::vector<std::string>, std::string> same[] = {
        {{"help"}, help.out},
        {{"-h"}, help.out},
        {{"help", "help"}, help.out},
        {{"help", "convert"}, RunProgram({"convert", "--help"}).out},
        {{"help", "view"}, RunProgram({"view", "-h"}).out},
    };
    for (const auto& [arguments, text] : same) {
        const TRun run = RunProgram(arguments);
        EXPECT_EQ(run.status, 0) << arguments.back();
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, text) << arguments.back();
        // Two empty texts would be equal as well, so the length shows that a real help was
        // printed.
        EXPECT_GT(run.out.size(), 200u) << arguments.back();
        EXPECT_EQ(WideLines(run.out), std::vector<std::string>{}) << arguments.back();
    }
    // 0 goes back to where the window started, whatever --scale said.
    const std::string view = RunProgram({"view", "--help"}).out;
    // The line break is part of the text searched for, so wrapping this help differently fails
    // here even if the words stay.
    EXPECT_NE(view.find("0 goes back to the starting\nzoom"), std::string::npos) << view;
    EXPECT_EQ(RunProgram({"--version"}).out, "ovrix-logo-converter " OVRIX_VERSION "\n");
}

TEST(Usage, ManualPageFitsEightyColumns) {
    TempDir dir;
    const std::string shown = dir / "man.txt";
    // col -bx removes the overstriking man uses for bold and turns tabs into spaces, so that
    // characters can be counted as columns.
    const std::string command = "MANWIDTH=80 MAN_KEEP_FORMATTING=0 man -l '" MANUAL_PAGE "' 2>'" +
                                dir / "err.txt" + "' | col -bx > '" + shown + "'";
    // The shell reports the status of the last command in the pipe, which is col. If man itself
    // fails, that shows in the length check below, as a page that is too short.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const auto text = ReadAll(shown);
    const std::string page(text.begin(), text.end());
    EXPECT_GT(page.size(), 1000u);
    EXPECT_EQ(WideLines(page), std::vector<std::string>{});
    EXPECT_NE(page.find("--strict"), std::string::npos);
}

namespace {

// Whitespace runs as one space.
std::string Words(const std::string& text) {
    // Leading whitespace is dropped because `out` is still empty, but a run at the end leaves one
    // space: "  a   b " becomes "a b ".
    std::string out;
    for (const char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    return out;
}

// The options a help lists, each as its names and words on one line: "-o, --output NAME one picture: ...".
std::vector<std::string> HelpOptions(const std::string& help) {
    std::vector<std::string> options;
    // The 10 is the length of the heading searched for, both line breaks included. The help must
    // contain that heading, since the result of the search is used unchecked.
    std::istringstream lines(help.substr(help.find("\nOptions:\n") + 10));
    // The list ends at the first empty line. Two spaces and a dash begin an option, and other
    // lines continue the one before, so the first line has to be an option.
    for (std::string line; std::getline(lines, line) && !line.empty();)
        if (line.rfind("  -", 0) == 0)
            options.push_back(Words(line));
        else
            options.back() += " " + Words(line);
    return options;
}

// The lines of `page` from the one that starts with `from` up to the one that starts with `to`.
std::string Between(const std::string& page, const std::string& from, const std::string& to) {
    // The added line break ties both searches to the start of a line, so a mention in running text
    // does not count. The end is looked for only after the start, and if either is absent the
    // result is empty, which the caller checks.
    const std::size_t start = page.find("\n" + from);
    const std::size_t end = page.find("\n" + to, start + 1);
    return start == std::string::npos || end == std::string::npos ? std::string()
                                                                  : page.substr(start, end - start);
}

} // namespace

// Compares in both directions: each option in a help must appear in the matching section of the
// manual with the same words, and the section must hold no further options.
TEST(Usage, TheManualPageListsWhatHelpLists) {
    // Rendered as a terminal shows it, lines long enough that no word is broken.
    TempDir dir;
    const std::string shown = dir / "man.txt";
    const std::string command = "MANWIDTH=2000 LC_ALL=C MAN_KEEP_FORMATTING=0 man -l '" MANUAL_PAGE
                                "' 2>/dev/null | col -bx > '" +
                                shown + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const auto bytes = ReadAll(shown);
    const std::string page(bytes.begin(), bytes.end());
    // Each row gives the arguments that print a help, then the line starts that open and close its
    // section in the manual. A section closes where the next begins, so reordering the commands in
    // the manual means changing these rows.
    const std::tuple<std::vector<std::string>, std::string, std::string> sections[] = {
        {{"convert", "--help"}, "   convert [options] PICTURE...", "   view LOGO"},
        {{"view", "--help"}, "   view LOGO", "   devices"},
        {{"devices", "--help"}, "   devices", "   help [COMMAND]"},
        {{"--help"}, "OPTIONS", "EXIT STATUS"},
    };
    for (const auto& [arguments, from, to] : sections) {
        const std::string section = Between(page, from, to);
        ASSERT_FALSE(section.empty()) << from;
        const std::vector<std::string> options = HelpOptions(RunProgram(arguments).out);
        // devices has only --help.
        EXPECT_GT(options.size(), arguments.front() == "devices" ? 0u : 1u) << from;
        // The manual ends the description with a full stop where the help has none, hence the
        // added one. Both sides have their whitespace reduced first, so different indents and line
        // breaks do not matter.
        for (const std::string& option : options)
            EXPECT_NE(Words(section).find(option + "."), std::string::npos) << from << ": " << option;
        // And no more than those: a tag starts a line at the section's indent.
        std::size_t tags = 0;
        // Counted on the untouched section, because Words would remove the indent. Exactly seven
        // spaces before the dash mark a tag, so a dash on a line indented deeper is not counted.
        std::istringstream lines(section);
        for (std::string line; std::getline(lines, line);)
            tags += line.rfind("       -", 0) == 0;
        EXPECT_EQ(tags, options.size()) << from;
    }
}

// Compares standard error whole, so the prefix, the wording and the usage lines that follow are
// all fixed. The prefix tells who found the error: the program alone, or the program with its
// command, which then shows that command's own usage.
TEST(Usage, AUsageErrorSaysWhatWasWrongThenTheUsage) {
    const std::string convertUsage = "Usage: ovrix-logo-converter convert [options] PICTURE...\n"
                                     "Try 'ovrix-logo-converter convert --help'.\n";
    const std::string viewUsage = "Usage: ovrix-logo-converter view LOGO [-o PNG] [--scale N]\n"
                                  "Try 'ovrix-logo-converter view --help'.\n";
    // Some rows fix finer points of the parsing. "--background=white" is reported without its
    // value, "-qx" complains of "-x" alone because the letters are taken one by one, and an empty
    // value for "-o" counts as none. A near miss such as "veiw" gets one suggestion, while
    // "transmogrify" gets the list of commands.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--fit", "photo.jpg"},
         "ovrix-logo-converter: '--fit' is an option of convert; give it after the "
         "command\n" +
             ProgramUsage},
        {{"-o", "x.png", "photo.dat"},
         "ovrix-logo-converter: '-o' is an option of convert; give it after the "
         "command\n" +
             ProgramUsage},
        {{"--scale", "3"},
         "ovrix-logo-converter: '--scale' is an option of view; give it after the command\n" + ProgramUsage},
        // Every option of convert, the framing ones too.
        {{"--rotate", "90", "x.jpg"},
         "ovrix-logo-converter: '--rotate' is an option of convert; give it after the command\n" +
             ProgramUsage},
        {{"--background=white", "x.jpg"},
         "ovrix-logo-converter: '--background' is an option of convert; give it after the command\n" +
             ProgramUsage},
        // A first word that is no file and no picture's name is a command mistyped.
        {{"convrt", "x.jpg"},
         "ovrix-logo-converter: unknown command 'convrt'; did you mean 'convert'?\n" + ProgramUsage},
        {{"veiw", "x.dat"},
         "ovrix-logo-converter: unknown command 'veiw'; did you mean 'view'?\n" + ProgramUsage},
        {{"hlep"}, "ovrix-logo-converter: unknown command 'hlep'; did you mean 'help'?\n" + ProgramUsage},
        {{"help", "vew"},
         "ovrix-logo-converter: unknown command 'vew'; did you mean 'view'?\n" + ProgramUsage},
        {{"transmogrify", "x.jpg"},
         "ovrix-logo-converter: unknown command 'transmogrify': convert, view, devices or help\n" +
             ProgramUsage},
        {{"--bogus"}, "ovrix-logo-converter: unknown option '--bogus'\n" + ProgramUsage},
        {{"a.bmp", "b.bmp"},
         "ovrix-logo-converter: the window loads one picture; convert takes several\n" + ProgramUsage},
        {{"help", "bogus"},
         "ovrix-logo-converter: unknown command 'bogus': convert, view, devices or help\n" + ProgramUsage},
        {{"convert", "--bogus", "a.bmp"},
         "ovrix-logo-converter convert: unknown option '--bogus'\n" + convertUsage},
        {{"convert", "-qx", "a.bmp"}, "ovrix-logo-converter convert: unknown option '-x'\n" + convertUsage},
        {{"convert", "--fit=yes", "a.bmp"},
         "ovrix-logo-converter convert: '--fit' takes no value\n" + convertUsage},
        {{"convert", "a.bmp", "-o"}, "ovrix-logo-converter convert: '-o' needs a value\n" + convertUsage},
        {{"convert", "-o", "", "a.bmp"}, "ovrix-logo-converter convert: '-o' needs a value\n" + convertUsage},
        {{"view", "--zoom", "2", "x.dat"},
         "ovrix-logo-converter view: unknown option '--zoom'\n" + viewUsage},
    };
    for (const auto& [arguments, message] : cases) {
        const TRun run = RunProgram(arguments);
        // Status 2 sets a usage error apart from a run that failed, and the empty standard output
        // keeps the message out of anything reading the program's result.
        EXPECT_EQ(run.status, 2) << message;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, message);
    }
}
