#pragma once

// The lists of kinds the program ships but cannot make from the kinds table at build time, checked
// against it: where a kind is missing, in words that name the file.

#include "picture_kinds.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>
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

// A list of the MIME types a paste takes and the extension each is read as: the pairs `pair` finds in
// `file` between `from` and the end of its table. Each must name a kind and one of its MIME types (or
// an "image/x-" alias of it), and each kind the program draws itself must be there by its first.
inline void PasteDrift(const std::string& sourceDir, const std::string& file, const std::string& from,
                       const std::regex& pair, std::vector<std::string>& drift) {
    const std::string text = ReadText(sourceDir + "/" + file);
    const auto start = text.find(from);
    const std::string table =
        start == std::string::npos ? "" : text.substr(start, text.find("};", start) - start);
    std::vector<std::string> listed;
    for (std::sregex_iterator it(table.begin(), table.end(), pair), end; it != end; ++it) {
        const std::string mime = (*it)[1], extension = (*it)[2];
        listed.push_back(mime);
        const TPictureKind* kind = PictureKindOf(extension);
        const bool known = kind && (std::find(kind->mimeTypes.begin(), kind->mimeTypes.end(), mime) !=
                                        kind->mimeTypes.end() ||
                                    mime.rfind("image/x-", 0) == 0);
        if (!known)
            drift.push_back(file + ": " + from + " reads " + mime + " as ." + extension +
                            ", which the table does not say");
    }
    for (const TPictureKind* kind : PictureKinds())
        if (!kind->played && !kind->mimeTypes.empty() &&
            std::find(listed.begin(), listed.end(), std::string(kind->mimeTypes.front())) == listed.end())
            drift.push_back(file + ": " + from + " lacks " + std::string(kind->mimeTypes.front()));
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

    // What a paste takes, in the window and on the page.
    PasteDrift(sourceDir, "ui/Unit1.cpp", "PastedKinds[]",
               std::regex(R"re(\{"(image/[^"]+)",\s*"([a-z0-9]+)"\})re"), drift);
    PasteDrift(sourceDir, "web/page.js", "PastedExtensions",
               std::regex(R"re('(image/[^']+)':\s*'([a-z0-9]+)')re"), drift);
    return drift;
}
