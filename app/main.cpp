#include "Unit1.h"
#include "application.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // Say plainly what is missing instead of the toolkit's abort.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "ovrix-logo-converter: no display; run it on a desktop, or under "
                             "xvfb-run -a ovrix-logo-converter\n");
        return 1;
    }
    TApplication Application(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/ovrix-logo-converter.svg")));
    TForm1 Form1;
    return Application.Run(Form1);
}
