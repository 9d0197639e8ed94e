/*
 * Turns argv words into a list of given options and a list of positional words, which the query
 * methods then search. Parse must run first; it looks options up through Find and stores them
 * under their long names, so both spellings answer to one query. On a fault it stops at once
 * through Fail, and what was read before stays stored.
 */
#include "arguments.h"

#include "cli_messages.h"
#include "exceptions.h"

#include <algorithm>

// The pointer leads into options_, which no method here changes after construction, so it stays
// good while parsing.
const TOption* TArguments::Find(std::string_view name, bool isLong) const {
    const auto found = std::find_if(options_.begin(), options_.end(), [&](const TOption& option) {
        return isLong ? option.longName == name : option.shortName == name;
    });
    return found == options_.end() ? nullptr : &*found;
}

bool TArguments::Parse(int argc, char** argv, int first) {
    bool optionsEnded = false;
    for (int i = first; i < argc; ++i) {
        const std::string_view word = argv[i];
        // An empty word and a lone "-" are shorter than two characters and so are positional, as
        // is everything after "--".
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            positional_.emplace_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word.substr(0, 2) == "--") {
            const std::string_view body = word.substr(2);
            const std::size_t equals = body.find('=');
            // Without '=' the position is npos and this is the whole body; "--a=b=c" splits at the
            // first '=' into "a" and "b=c".
            const std::string_view name = body.substr(0, equals);
            const TOption* option = Find(name, true);
            if (!option) {
                Fail(CliMsg::UnknownOptionFmt, "--" + std::string(name));
                return false;
            }
            if (!option->takesValue) {
                if (equals != std::string_view::npos) {
                    Fail(CliMsg::TakesNoValueFmt, "--" + std::string(name));
                    return false;
                }
                given_.emplace_back(option->longName, std::string());
            } else if (equals != std::string_view::npos) {
                given_.emplace_back(option->longName, std::string(body.substr(equals + 1)));
            } else if (i + 1 < argc) {
                // The next word is taken whatever it looks like, even "--", and the increment
                // keeps the outer loop from reading it again.
                given_.emplace_back(option->longName, std::string(argv[++i]));
            } else {
                Fail(CliMsg::NeedsValueFmt, std::string(word));
                return false;
            }
            continue;
        }
        // Single letters, compacted; a letter that takes a value takes the rest of the word, or the
        // next word.
        for (std::size_t at = 1; at < word.size(); ++at) {
            const std::string_view letter = word.substr(at, 1);
            const TOption* option = Find(letter, false);
            if (!option) {
                Fail(CliMsg::UnknownOptionFmt, "-" + std::string(letter));
                return false;
            }
            if (!option->takesValue) {
                given_.emplace_back(option->longName, std::string());
                continue;
            }
            // In "-qo FILE", o sits at index 2 of a 3-character word, so nothing follows it and
            // FILE is taken; "-oFILE" takes the rest from index 2.
            if (at + 1 < word.size())
                given_.emplace_back(option->longName, std::string(word.substr(at + 1)));
            else if (i + 1 < argc)
                given_.emplace_back(option->longName, std::string(argv[++i]));
            else {
                Fail(CliMsg::NeedsValueFmt, "-" + std::string(letter));
                return false;
            }
            break;
        }
    }
    return true;
}

void TArguments::Fail(const char* format, const std::string& option) {
    error_ = FormatMessage(format, option);
    failedOption_ = option;
}

bool TArguments::IsSet(std::string_view longName) const {
    return std::any_of(given_.begin(), given_.end(),
                       [&](const auto& given) { return given.first == longName; });
}

std::string TArguments::Value(std::string_view longName) const {
    // Searched backwards so that a repeated option's last value wins. An empty result can also
    // come from an option that takes no value; IsSet tells the two apart.
    for (auto it = given_.rbegin(); it != given_.rend(); ++it)
        if (it->first == longName)
            return it->second;
    return {};
}

std::vector<std::string> TArguments::Values(std::string_view longName) const {
    std::vector<std::string> values;
    for (const auto& [name, value] : given_)
        if (name == longName)
            values.push_back(value);
    return values;
}
