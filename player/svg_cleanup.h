#pragma once

#include <QByteArray>

#include <string_view>

// The SVG the metafile libraries write, made to draw as Windows draws the file.

// Windows draws nothing of a text whose font has size 0; Qt's SVG renderer would draw it at its
// default size, so such <text> elements are left out.
QByteArray WithoutZeroSizeText(const QByteArray& svg);

// libemf2svg gives a filled arc (pie, chord) drawn under a clip its clip-path attribute twice, which
// no XML reader accepts: the first of a start tag's clip-paths is kept.
QByteArray WithoutRepeatedClipPaths(std::string_view svg);
