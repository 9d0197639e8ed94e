/*
 * Turns the rows of the option table into what the parser, the help, the manual page and the hint
 * for a misplaced option need. ForEachOf picks a command's rows in table order, which is thus the
 * order readers see. OptionsHelp measures the rows before it writes them, so that the descriptions
 * line up, and leaves the line breaking to Wrapped; OptionsManual leaves that to roff and only
 * escapes the text.
 */
#include "options.h"

namespace {

// Help fits a terminal of 80 columns without touching its last one.
constexpr std::size_t Columns = 79;
// Where an option's words start, at most; a longer name puts them on the next line.
constexpr std::size_t MostIndent = 24;

// "  -o, --output NAME", as help shows an option.
std::string Spelled(const TOptionRow& row) {
    std::string text = "  ";
    if (!row.shortName.empty())
        text += "-" + std::string(row.shortName) + ", ";
    text += "--" + std::string(row.longName);
    if (!row.value.empty())
        text += " " + std::string(row.value);
    return text;
}

// Text for roff: a backslash and a hyphen as themselves, and no line taken for a request.
std::string Roff(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out.insert(0, "\\&");
    return out;
}

template <typename Each> void ForEachOf(std::string_view command, Each each) {
    for (const TOptionRow& row : OptionTable)
        if (row.command == command)
            each(row);
}

} // namespace

// A row with a value text makes an option that takes a value.
std::vector<TOption> OptionsOf(std::string_view command) {
    std::vector<TOption> options;
    ForEachOf(command, [&](const TOptionRow& row) {
        options.push_back({row.shortName, row.longName, !row.value.empty()});
    });
    return options;
}

// Needs the exact spelling, dashes included: "--scale" given to convert finds "view". The
// program's own rows are passed over.
std::string_view CommandWithOption(std::string_view spelled, std::string_view except) {
    for (const TOptionRow& row : OptionTable) {
        if (row.command == except || row.command.empty())
            continue;
        if (spelled == "--" + std::string(row.longName) ||
            (!row.shortName.empty() && spelled == "-" + std::string(row.shortName)))
            return row.command;
    }
    return {};
}

std::string Wrapped(std::string_view text, std::size_t indent, std::string_view first) {
    std::string out, line(first);
    std::size_t at = 0;
    // False while the line holds only the indent or `first`: the next word then goes in without a
    // space, and even one too wide is placed there instead of leaving an empty line.
    bool lineHasWords = false;
    while (at < text.size()) {
        const std::size_t space = text.find(' ', at);
        const std::string_view word =
            text.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at);
        at = space == std::string_view::npos ? text.size() : space + 1;
        // The 1 is the space before the word: after 70 characters a word of 8 ends at column 79
        // and fits, one of 9 starts a new line.
        if (lineHasWords && line.size() + 1 + word.size() > Columns) {
            out += line + "\n";
            line.assign(indent, ' ');
            lineHasWords = false;
        }
        line += (lineHasWords ? " " : "") + std::string(word);
        lineHasWords = true;
    }
    return out + line + "\n";
}

std::string OptionsHelp(std::string_view command) {
    std::size_t indent = 0;
    ForEachOf(command, [&](const TOptionRow& row) {
        // Two spaces part the longest name from its words. "  -o, --output NAME" is 19 wide and
        // asks for 21; convert's widest, the --rotate row, makes the indent 23.
        const std::size_t width = Spelled(row).size() + 2;
        if (width <= MostIndent)
            indent = std::max(indent, width);
    });
    std::string text = "\nOptions:\n";
    ForEachOf(command, [&](const TOptionRow& row) {
        std::string first = Spelled(row);
        if (first.size() + 1 > indent) {
            text += first + "\n";
            first.clear();
        }
        // Pads the name to the indent, or makes a line start of spaces alone when the name went on
        // its own line.
        first.resize(indent, ' ');
        text += Wrapped(row.help, indent, first);
    });
    return text;
}

// Empty for a command without rows, which the manual page's writer takes as an error. The full
// stop is added here, so the help texts in the table end without one.
std::string OptionsManual(std::string_view command) {
    std::string text;
    ForEachOf(command, [&](const TOptionRow& row) {
        text += ".TP\n";
        if (!row.shortName.empty())
            text += "\\fB" + Roff("-" + std::string(row.shortName)) + "\\fR, ";
        text += "\\fB" + Roff("--" + std::string(row.longName)) + "\\fR";
        if (!row.value.empty())
            text += " \\fI" + Roff(row.value) + "\\fR";
        text += "\n" + Roff(row.help) + ".\n";
    });
    return text;
}
