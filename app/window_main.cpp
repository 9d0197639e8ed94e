// The window program: the main window, and the viewer of `view`. Started by the command
// (ovrix-logo-converter) for everything but `convert`, with the arguments it was given.
#include "Unit1.h"
#include "application.h"
#include "command_line.h"
#include "device_profiles.h"
#include "jpeg_image.h"
#include "picture_kinds.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr const char* Usage = "usage: ovrix-logo-converter [--device NAME|FILE] [PICTURE] | convert "
                              "[options] PICTURE... | view LOGO [-o PNG] [--scale N]";

// What the window was asked to do from the command line.
struct TWindowArguments {
    int exitStatus = -1; // set when the program should end at once
    QString picture;
    std::optional<TDevice> device;
    std::string deviceSource; // what convert's --device takes for it
};

// Parsed before any application object exists, so --help and --version need no display.
TWindowArguments ParseWindowArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the program's version."));
    const QCommandLineOption device(QStringLiteral("device"), QStringLiteral("The device to make logos for."),
                                    QStringLiteral("NAME|FILE"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(device);
    parser.addPositionalArgument(QStringLiteral("PICTURE"), QStringLiteral("A picture to load at start."),
                                 QStringLiteral("[PICTURE]"));

    TWindowArguments result;
    if (!parser.parse(arguments) || parser.positionalArguments().size() > 1) {
        std::fprintf(stderr, "%s\n", Usage);
        result.exitStatus = 2;
    } else if (parser.isSet(help)) {
        std::string kinds;
        for (const TPictureKind* kind : PictureKinds())
            kinds += (kinds.empty() ? "" : ", ") + std::string(kind->name);
        std::printf("Usage: ovrix-logo-converter [PICTURE]\n"
                    "Turns a picture (%s) into a 176 x 132 device logo.\n"
                    "With no command, opens the window, loading PICTURE when one is given.\n\n"
                    "Options:\n"
                    "  --device NAME|FILE  Make logos for this device: a built-in one by name, or a\n"
                    "                      device profile (TOML) by file.\n"
                    "  -h, --help          Show this help.\n"
                    "  -v, --version       Show the program's version.\n\n"
                    "%s\nRun a command with --help for its options.\n",
                    kinds.c_str(), CommandsHelp());
        result.exitStatus = 0;
    } else if (parser.isSet(version)) {
        std::printf("ovrix-logo-converter %s\n", OVRIX_VERSION);
        result.exitStatus = 0;
    } else {
        if (parser.isSet(device)) {
            const std::string name = parser.value(device).toStdString();
            try {
                result.device = FindDevice(name);
            } catch (const Exception& e) {
                std::fprintf(stderr, "ovrix-logo-converter: %s\n", e.what());
                result.exitStatus = 2;
                return result;
            }
            // A profile file by its full name, so that Copy as Command works in any folder.
            const bool file = name.find('/') != std::string::npos || name.ends_with(".toml");
            result.deviceSource =
                file ? QFileInfo(QString::fromStdString(name)).absoluteFilePath().toStdString() : name;
        }
        if (!parser.positionalArguments().isEmpty())
            result.picture = QFileInfo(parser.positionalArguments().constFirst()).absoluteFilePath();
    }
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && IsCommandName(argv[1]))
        return RunCommand(argc, argv);

    const TWindowArguments arguments = ParseWindowArguments(argc, argv);
    if (arguments.exitStatus >= 0)
        return arguments.exitStatus;

    // Say plainly what is missing instead of the toolkit's abort.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "ovrix-logo-converter: no display; run it on a desktop, or under "
                             "xvfb-run -a ovrix-logo-converter\n");
        return 1;
    }
    TApplication Application(argc, argv);
    // Decided once: a palette display gets quantised JPEG colours.
    const QScreen* screen = QGuiApplication::primaryScreen();
    TJPEGImage::SetLowColourDisplay(screen && screen->depth() <= 8);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/ovrix-logo-converter.svg")));
    TForm1 Form1;
    if (arguments.device)
        Form1.ChangeDevice(*arguments.device, arguments.deviceSource);
    if (arguments.picture.isEmpty())
        return Application.Run(Form1);
    // Loaded as the first command, with the window up, so that a refusal shows over it.
    return Application.Run(Form1, [&Form1, name = arguments.picture.toStdString()] {
        OpenPictureFile(*Form1.OpenDialog1, *Form1.Image1, name);
    });
}
