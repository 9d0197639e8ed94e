#pragma once

#include "rgb_image.h"

#include <QImage>
#include <QRegion>
#include <QScrollArea>

#include <functional>
#include <string>

class QMimeData;
class QPaintEvent;

// What a pixel read returns where the client area has nothing.
inline constexpr QRgb InvalidPixel = 0xFFFFFFFF;

// Pixels painted straight onto the client area. They show at once and are forgotten wherever the
// form repaints for any other reason, as if painted on the screen itself.
class TPaintLayer : public QWidget {
public:
    explicit TPaintLayer(QWidget* client);
    void SetPixel(QPoint at, QRgb colour);
    // Shows what SetPixel painted since the last call.
    void Flush();
    void Clear();
    // While set, paints are renders of the form into an image, not repaints of the screen.
    void SetRendering(bool rendering) { rendering_ = rendering; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool rendering_ = false;
    QImage pixels_; // ARGB; alpha 0 where nothing is painted
    QRect pending_;
    QRegion own_; // repaints this layer asked for itself
};

// A form: a top-level window whose client area scrolls when it is smaller than its controls.
class TForm : public QScrollArea {
public:
    TForm();

    // The client area: controls are its children, placed in its coordinates.
    QWidget* Client() const { return client_; }

    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    // Designed position and outer size, frame included.
    void SetDesignedBounds(QRect outer) { designed_ = outer; }
    // Sets the font, and at a logical resolution other than 96 dpi scales it and the controls.
    void ApplyDesignFont();
    // Shows the form with its frame's top-left corner at the designed position; once the window
    // manager has framed it, the client area shrinks so that frame and all have the designed size.
    void ShowAtDesignedPlace();

    // Runs, inside the application's error handling, for a single local file dropped on the form;
    // while it is set the form takes such drops, and refuses every other drag.
    std::function<void(const std::string& fileName)> OnDropFile;

    // Reads and paints the client area pixel by pixel, one device pixel per logical pixel.
    class Canvas {
    public:
        // Renders what the client area shows now, by the widgets themselves; raises
        // "Error creating window device context" when there is no memory to render into.
        explicit Canvas(TForm& form);
        QRgb Pixel(QPoint at) const;
        void SetPixel(QPoint at, QRgb colour);
        void Flush() { form_.layer_->Flush(); }

    private:
        TForm& form_;
        QImage shown_;
    };

protected:
    bool event(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FitExtent();
    void FitFrame();
    // The file a drag carries when it is exactly one local file (not a folder); empty otherwise.
    QString DroppableFile(const QMimeData* data) const;

    QWidget* client_;
    TPaintLayer* layer_;
    QRect designed_;
    bool framePending_ = false; // shown, and the window manager's frame not yet seen
};
