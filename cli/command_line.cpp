#include "command_line.h"

#include <cstdio>

bool IsCommandName(std::string_view word) {
    return word == "convert" || word == "view";
}

int RunCommand(int, char** argv) {
    std::fprintf(stderr, "ovrix-logo-converter: %s is not built yet\n", argv[1]);
    return 2;
}

const char* CommandsHelp() {
    return "Commands:\n"
           "  convert [options] PICTURE...   write the logo of each picture without a window\n"
           "  view LOGO [-o PNG] [--scale N]  show a logo file zoomed, or write its colours as PNG\n";
}
