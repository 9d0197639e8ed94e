#pragma once

#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>

#include "device.h"

#include <cstdint>
#include <vector>

inline constexpr int MaxZoom = 64;

class TLogoView;

// A window that shows the colours a device shows for a logo, zoomed, each pixel a crisp square. The wheel
// zooms about the pointer; "+", "-" and "0" (back to the start) zoom about the middle. The status bar names
// the pixel under the pointer and its byte.
class TLogoViewer : public QMainWindow {
public:
    // codes: the device's pixels, width x height.
    TLogoViewer(std::vector<DeviceCode> codes, TDevice device, const QString& fileName, int zoom);

    int Zoom() const { return zoom_; }
    // Zooms so that the logo point under `anchor` (viewport coordinates) stays there.
    void SetZoom(int zoom, QPointF anchor);
    QWidget* View() const;
    QScrollArea* Scroller() const { return scroller_; }

    // The status bar's text for the pixel at (x, y) of the logo.
    QString PixelText(int x, int y) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::vector<DeviceCode> codes_;
    TDevice device_;
    int startZoom_;
    int zoom_;
    TLogoView* view_;
    QScrollArea* scroller_;
    QLabel* zoomLabel_;
};
