#include "graphic.h"

QImage RenderShown(TGraphic& graphic, QColor background) {
    QImage image(ShownWidth, ShownHeight, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    painter.setClipRect(image.rect());
    graphic.Draw(painter, QPoint(0, 0));
    return image;
}
