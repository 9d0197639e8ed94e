// Writes the manual page from its text, each line "@OPTIONS COMMAND@" replaced by that command's
// options from the option table ("@OPTIONS@" for the program's own), so that the page lists what
// --help lists.
//   ovrix-manual-page TEMPLATE PAGE
#include "options.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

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
        if (line.rfind("@OPTIONS", 0) == 0 && line.back() == '@') {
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
