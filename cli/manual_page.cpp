// Writes the manual page from its text, each line "@OPTIONS COMMAND@" replaced by that command's
// options from the option table ("@OPTIONS@" for the program's own), and "@KINDS P@" by the
// extensions of the kinds table, P the punctuation after the last, so that the page lists what
// --help lists.
//   ovrix-manual-page TEMPLATE PAGE
#include "options.h"
#include "picture_kinds.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// ".BR .bmp ,", ..., ".B .svg", "and", ".BR .svgz ;": the extensions in bold, as a sentence.
std::string KindsManual(const std::string& punctuation) {
    const auto extensions = PictureExtensions();
    std::string list;
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        const std::string name = "." + std::string(extensions[i]);
        if (i + 1 == extensions.size())
            list += (extensions.size() > 1 ? "and\n" : "") + (".BR " + name + " " + punctuation + "\n");
        else if (i + 2 == extensions.size())
            list += ".B " + name + "\n";
        else
            list += ".BR " + name + " ,\n";
    }
    return list;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: ovrix-manual-page TEMPLATE PAGE\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << argv[1] << ": cannot be read\n";
        return 1;
    }
    std::string page;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("@KINDS ", 0) == 0 && line.back() == '@') {
            page += KindsManual(line.substr(7, line.size() - 8));
        } else if (line.rfind("@OPTIONS", 0) == 0 && line.back() == '@') {
            const std::string command = line == "@OPTIONS@" ? "" : line.substr(9, line.size() - 10);
            const std::string options = OptionsManual(command);
            if (options.empty()) {
                std::cerr << argv[1] << ": no options for \"" << command << "\"\n";
                return 1;
            }
            page += options;
        } else {
            page += line + "\n";
        }
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << page;
    out.close();
    if (!out) {
        std::cerr << argv[2] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
