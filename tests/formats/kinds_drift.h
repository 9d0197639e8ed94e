#pragma once

// The lists of kinds the program ships but cannot make from the kinds table at build time, checked
// against it: where a kind is missing, in words that name the file.

#include "picture_kinds.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lower case, every run of white space one space: prose wraps anywhere.
inline std::string Plain(std::string_view text) {
    std::string plain;
    for (const char c : text) {
        const bool space = std::isspace(static_cast<unsigned char>(c));
        if (space && (plain.empty() || plain.back() == ' '))
            continue;
        plain += space ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return plain;
}

// Each line says where a kind is missing or out of the table's order; none when all agree.
inline std::vector<std::string> KindsDrift(const std::string& sourceDir) {
    std::vector<std::string> drift;

    // The launcher's MimeType=, exactly the table's MIME types in its order.
    const std::string desktopFile = "app/ovrix-logo-converter.desktop";
    const std::string desktop = ReadText(sourceDir + "/" + desktopFile);
    const auto at = desktop.find("\nMimeType=");
    const std::string announced =
        at == std::string::npos ? "" : desktop.substr(at + 10, desktop.find('\n', at + 1) - at - 10);
    std::string expected;
    for (const TPictureKind* kind : PictureKinds())
        for (const std::string_view mime : kind->mimeTypes)
            expected += std::string(mime) + ";";
    if (announced != expected)
        drift.push_back(desktopFile + ": MimeType=" + announced + " is not the table's MimeType=" + expected);

    // Prose: the README's opening paragraph and the package's description name every kind.
    const std::string readme = ReadText(sourceDir + "/README.md");
    const auto firstLine = readme.find("\n\n") + 2;
    const std::string intro = Plain(readme.substr(firstLine, readme.find("\n\n", firstLine) - firstLine));
    const std::string package = ReadText(sourceDir + "/packaging/package.cmake");
    const auto description = package.find("set(OVRIX_DESCRIPTION");
    const std::string described =
        description == std::string::npos
            ? ""
            : Plain(package.substr(description, package.find("\")", description) - description));
    for (const TPictureKind* kind : PictureKinds()) {
        const std::string word = Plain(kind->description);
        if (intro.find(word) == std::string::npos)
            drift.push_back("README.md: the opening paragraph does not name " +
                            std::string(kind->description));
        if (described.find(word) == std::string::npos)
            drift.push_back("packaging/package.cmake: OVRIX_DESCRIPTION does not name " +
                            std::string(kind->description));
    }
    return drift;
}
