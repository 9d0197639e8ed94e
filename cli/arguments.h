#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// The command line's options, read the way the desktop's command lines read them: "--name",
// "--name=value" or "--name value"; "-x", "-xvalue" or "-x value", single letters compacted ("-qo
// FILE"); "--" ends the options; "-" alone is a name. Words stay the bytes they were given, so any
// file name survives.
struct TOption {
    std::string_view shortName; // one letter, or empty
    std::string_view longName;
    bool takesValue = false;
};

class TArguments {
public:
    explicit TArguments(std::initializer_list<TOption> options) : options_(options) {}
    explicit TArguments(std::vector<TOption> options) : options_(std::move(options)) {}

    // Reads argv[first..argc); false with Error() set on an unknown option or a missing value.
    bool Parse(int argc, char** argv, int first);
    // What was wrong, naming the option as it was spelled ("unknown option '--bogus'").
    const std::string& Error() const { return error_; }
    // The option Error() is about, as spelled: "--bogus", "-x".
    const std::string& FailedOption() const { return failedOption_; }

    bool IsSet(std::string_view longName) const;
    // The last value given (empty when none).
    std::string Value(std::string_view longName) const;
    // Every value given, in order.
    std::vector<std::string> Values(std::string_view longName) const;
    const std::vector<std::string>& Positional() const { return positional_; }

private:
    const TOption* Find(std::string_view name, bool isLong) const;
    void Fail(const char* format, const std::string& option);

    std::vector<TOption> options_;
    std::vector<std::pair<std::string_view, std::string>> given_;
    std::vector<std::string> positional_;
    std::string error_;
    std::string failedOption_;
};
