#include "cli_support.h"

#include "exceptions.h"
#include "logo.h"
#include "messages.h"

#include <QBuffer>
#include <QImage>

#include <cstdio>

QStringList CommandArguments(int argc, char** argv) {
    // The parser skips the first word as the program's name: give it "PROGRAM COMMAND".
    QStringList arguments{QString::fromLocal8Bit(argv[0]) + ' ' + QString::fromLocal8Bit(argv[1])};
    for (int i = 2; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

std::string FileNameArgument(const QString& argument, int argc, char** argv) {
    // Bytes that are not UTF-8 do not survive the trip through QString: take them from argv.
    if (argument.contains(QChar::ReplacementCharacter))
        for (int i = 2; i < argc; ++i)
            if (QString::fromLocal8Bit(argv[i]) == argument)
                return argv[i];
    return argument.toLocal8Bit().toStdString();
}

void ReportError(std::string_view name, std::string_view message) {
    const std::string text = std::string(name) + ": " + ErrorBoxText(message) + "\n";
    std::fputs(text.c_str(), stderr);
}

int UsageError(std::string_view command, std::string_view message) {
    const std::string text = FormatMessage("%s %s: %s\nTry '%s %s --help'.\n",
                                           {ProgramName, command, message, ProgramName, command});
    std::fputs(text.c_str(), stderr);
    return ExitUsage;
}

void ReportWriteError(std::string_view name, int errorCode, std::string_view message) {
    // The number is part of the words only for the numbers without a message of their own.
    const std::string numbered = FormatMessage(Msg::InOutErrorFmt, std::to_string(errorCode));
    ReportError(name, message == numbered ? std::string(message) : numbered + ": " + std::string(message));
}

std::vector<std::uint8_t> PreviewPng(std::span<const std::uint8_t> pixels, int scale) {
    QImage image(LogoWidth * scale, LogoHeight * scale, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const ColorValue colour = ExpandColor332(pixels[(y / scale) * LogoWidth + x / scale]);
            line[x] = qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw EOutOfMemory(); // an image this size fails to encode only when memory runs out
    return {bytes.begin(), bytes.end()};
}
