// The metafile player: a program of its own, so that libwmf, libemf2svg and Qt's SVG rasteriser,
// which crash, hang or swallow memory on hostile files, never run inside the program that shows or
// converts the picture. Started with fork-and-exec under CPU and memory limits.
//
//   ovrix-logo-player wmf|emf|svg actual|fit|fill [ROTATION FLIP-H FLIP-V X Y WHOLE] [box WIDTH HEIGHT]
//                     < FILE  > REPLY
//
// SVG is rendered by librsvg, the metafiles (turned into SVG) by Qt Svg.
// The optional words frame the picture (TFraming, PartToKeep): clockwise rotation 0/90/180/270, the
// flips 0/1, the offset in box pixels, and 1 to keep all of the placed picture. "box" gives the box's
// size when it is not the default device's.
// The reply: the natural width and height (32-bit, least significant byte first), then the part of
// the placed picture the box shows, row by row, premultiplied ARGB pixels of 32 bits least
// significant byte first. Exit status 0 with a reply, 1 for a refusal.
#include "play.h"
#include "svg_picture.h"
#include "svg_player.h"

#include <QGuiApplication>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::uint8_t> ReadAll(int fd) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Refuse();
        if (n == 0)
            return bytes;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

void WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Refuse();
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// From here on, what the libraries write to the terminal goes nowhere: XML parse errors, pango's
// font warnings, the report of a panic inside librsvg (which ends this process; the picture's
// refusal is all the user needs to hear). Only the reply follows, so stderr is not given back.
void Quieten() {
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere >= 0) {
        ::dup2(nowhere, STDERR_FILENO);
        ::close(nowhere);
    }
}

// A whole number argument within [low, high].
bool Number(const char* text, int low, int high, int& value) {
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || n < low || n > high)
        return false;
    value = static_cast<int>(n);
    return true;
}

int Play(int argc, char** argv) {
    TSize box = DefaultBoxSize;
    if (argc >= 6 && std::string_view(argv[argc - 3]) == "box") {
        if (!Number(argv[argc - 2], 1, 4096, box.Width) || !Number(argv[argc - 1], 1, 4096, box.Height))
            return 2;
        argc -= 3;
    }
    const std::string_view kind = argv[1], placementName = argv[2];
    TPlacement placement = TPlacement::ActualSize;
    if (placementName == "fit")
        placement = TPlacement::Fit;
    else if (placementName == "fill")
        placement = TPlacement::Fill;
    else if (placementName != "actual")
        return 2;
    if (kind != "wmf" && kind != "emf" && kind != "svg")
        return 2;
    // Framing: rotation, horizontal and vertical flip, offset x and y, whole.
    TFraming framing;
    bool whole = false;
    const bool framed = argc == 9;
    if (framed) {
        int values[6];
        constexpr int Limit = 1 << 30;
        for (int i = 0; i < 6; ++i)
            if (!Number(argv[3 + i], i < 3 || i == 5 ? 0 : -Limit,
                        i == 0 ? 270 : (i < 3 || i == 5 ? 1 : Limit), values[i]))
                return 2;
        if (values[0] % 90 != 0)
            return 2;
        framing.rotation = values[0];
        framing.flipHorizontal = values[1] != 0;
        framing.flipVertical = values[2] != 0;
        framing.offset = {values[3], values[4]};
        whole = values[5] != 0;
    } else if (argc != 3) {
        return 2;
    }
    std::vector<std::uint8_t> bytes = ReadAll(STDIN_FILENO);
    Quieten();
    const std::vector<std::uint8_t> reply =
        kind == "svg"
            ? PlaySvg(placement, framed ? &framing : nullptr, whole, bytes, box)
            : PlayMetafile(kind == "emf", placement, framed ? &framing : nullptr, whole, bytes, box);
    WriteAll(STDOUT_FILENO, reply.data(), reply.size());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 9 && argc != 6 && argc != 12) {
        std::fprintf(
            stderr, "usage: ovrix-logo-player wmf|emf|svg actual|fit|fill [ROTATION FLIP-H FLIP-V X Y WHOLE] "
                    "[box WIDTH HEIGHT] < FILE\n");
        return 2;
    }
    // Text needs Qt's font database, which needs an application object; no display is wanted. Its
    // remarks on the environment (no XDG_RUNTIME_DIR on a server) are not ours to pass on.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    char name[] = "ovrix-logo-player";
    char platformOption[] = "-platform";
    char platform[] = "offscreen";
    char* qtArgv[] = {name, platformOption, platform, nullptr};
    int qtArgc = 3;
    QGuiApplication application(qtArgc, qtArgv);
    int status = 1;
    try {
        status = Play(argc, argv);
    } catch (...) {
    }
    // Straight out: the reply is written, and tearing down fonts and the toolkit is only work (and,
    // under the leak checker, a report on libraries' caches that would turn the reply into a refusal).
    std::fflush(stderr);
    std::_Exit(status);
}
