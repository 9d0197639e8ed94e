/*
 * Draws a logo enlarged in a scrolling window and tells the pixel under the pointer. The
 * constructor turns the device codes into an image once; after that zooming only resizes the view,
 * and painting stretches the same image over it. Wheel and key events both end in SetZoom, which
 * alone changes the zoom after construction and keeps the view's size, the label and the scroll
 * position in step. The codes are kept beside the image because PixelText shows the code itself as
 * well as its colour.
 */
#include "logo_viewer.h"

#include "exceptions.h"

#include "cli_messages.h"
#include "cli_support.h"
#include "logo.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// The zoomed logo itself, its size always the logo's times the zoom.
class TLogoView : public QWidget {
public:
    // Made without a parent: QScrollArea::setWidget takes it over and deletes it.
    TLogoView(TLogoViewer& viewer, QImage image)
        : QWidget(nullptr), viewer_(viewer), image_(std::move(image)) {
        // Without tracking, move events would come only while a button is held.
        setMouseTracking(true);
        // paintEvent covers the whole widget, so Qt need not clear the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // No smoothing: each logo pixel is a square of one colour.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(rect(), image_);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // Rounding down matters left of and above the view: at zoom 4, position -1 gives -0.25 and
        // so pixel -1, where a plain cast would give pixel 0.
        const int x = static_cast<int>(std::floor(event->position().x() / viewer_.Zoom()));
        const int y = static_cast<int>(std::floor(event->position().y() / viewer_.Zoom()));
        // With a button held, moves go on arriving from outside the view. PixelText does not check
        // its range, so such points must stop here.
        if (x >= 0 && y >= 0 && x < image_.width() && y < image_.height())
            viewer_.statusBar()->showMessage(viewer_.PixelText(x, y));
        else
            viewer_.statusBar()->clearMessage();
    }
    void leaveEvent(QEvent*) override { viewer_.statusBar()->clearMessage(); }
    void wheelEvent(QWheelEvent* event) override {
        // Fine wheels and touchpads send parts of a step, which add up here. With 120 to a step,
        // three turns of 50 make 150: one zoom step, and 30 is kept for the next event. Turning
        // back works alike, as the division rounds towards zero.
        wheel_ += event->angleDelta().y();
        const int steps = wheel_ / QWheelEvent::DefaultDeltasPerStep;
        wheel_ -= steps * QWheelEvent::DefaultDeltasPerStep;
        // SetZoom wants viewport coordinates, while the event's position is relative to this view,
        // which may be scrolled.
        if (steps != 0)
            viewer_.SetZoom(viewer_.Zoom() + steps, mapTo(viewer_.Scroller()->viewport(), event->position()));
        event->accept();
    }

private:
    TLogoViewer& viewer_;
    QImage image_;
    int wheel_ = 0;
};

namespace {

// Codes run row by row from the top left: with a width of 176, code 357 is the pixel at x 5, y 2.
// The colour holds red in its lowest byte, so its channels are taken apart for qRgb.
QImage DeviceImage(const std::vector<DeviceCode>& codes, const TDevice& device) {
    QImage image(device.width, device.height, QImage::Format_RGB32);
    for (int i = 0; i < device.PixelCount(); ++i) {
        const ColorValue colour = DeviceCodeColour(device, codes[static_cast<std::size_t>(i)]);
        image.setPixel(i % device.width, i / device.width,
                       qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
    }
    return image;
}

} // namespace

TLogoViewer::TLogoViewer(std::vector<DeviceCode> codes, TDevice device, const QString& fileName, int zoom)
    : codes_(std::move(codes)), device_(std::move(device)), startZoom_(zoom), zoom_(zoom) {
    setWindowTitle(QString::fromStdString(
        FormatMessage(CliMsg::ViewerTitleFmt, {QFileInfo(fileName).fileName().toStdString()})));
    // Uses the members, as the parameters have been moved from by now.
    view_ = new TLogoView(*this, DeviceImage(codes_, device_));
    view_->resize(device_.width * zoom_, device_.height * zoom_);
    scroller_ = new QScrollArea(this);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setAlignment(Qt::AlignCenter);
    scroller_->setWidget(view_);
    // The keys zoom; the scroll area would take the focus and the arrows for itself.
    scroller_->setFocusPolicy(Qt::NoFocus);
    setCentralWidget(scroller_);
    zoomLabel_ = new QLabel(this);
    statusBar()->addPermanentWidget(zoomLabel_);
    zoomLabel_->setText(QString::asprintf(CliMsg::ZoomFmt, zoom_));

    // Open at the zoom asked for, as far as the screen allows.
    QSize wanted = view_->size() + QSize(0, statusBar()->sizeHint().height());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        wanted = wanted.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(wanted);
}

// The old zoom divides and the new one multiplies, so the logo point is taken before zoom_
// changes. The resize comes before the scroll bars are set because their ranges follow the view's
// size. For example, at zoom 4 with the view at -60 and the anchor at 100, the logo point is 40;
// at zoom 5 the bar goes to 40 * 5 - 100 = 100, which puts that point at 100 again.
void TLogoViewer::SetZoom(int zoom, QPointF anchor) {
    zoom = std::clamp(zoom, 1, MaxZoom);
    // Also ends a step beyond either limit, leaving the status text in place.
    if (zoom == zoom_)
        return;
    QScrollBar* h = scroller_->horizontalScrollBar();
    QScrollBar* v = scroller_->verticalScrollBar();
    // The logo point under the anchor, in logo pixels; the view sits at its scrolled or centred place.
    const QPointF logoPoint = (anchor - QPointF(view_->pos())) / zoom_;
    zoom_ = zoom;
    view_->resize(device_.width * zoom_, device_.height * zoom_);
    zoomLabel_->setText(QString::asprintf(CliMsg::ZoomFmt, zoom_));
    statusBar()->clearMessage(); // another pixel lies under the pointer now
    // Scroll so that the same logo point comes back under the anchor.
    h->setValue(static_cast<int>(std::lround(logoPoint.x() * zoom_ - anchor.x())));
    v->setValue(static_cast<int>(std::lround(logoPoint.y() * zoom_ - anchor.y())));
}

// The point must lie inside the logo; the index is not checked here.
QString TLogoViewer::PixelText(int x, int y) const {
    const DeviceCode code = codes_[static_cast<std::size_t>(y) * static_cast<std::size_t>(device_.width) +
                                   static_cast<std::size_t>(x)];
    const ColorValue colour = DeviceCodeColour(device_, code);
    return QString::asprintf(device_.IsDefault() ? CliMsg::PixelStatusFmt : CliMsg::DevicePixelStatusFmt, x,
                             y, static_cast<unsigned>(code), int(colour & 0xFF), int((colour >> 8) & 0xFF),
                             int((colour >> 16) & 0xFF));
}

void TLogoViewer::keyPressEvent(QKeyEvent* event) {
    const QPointF middle = QRectF(scroller_->viewport()->rect()).center();
    switch (event->key()) {
    case Qt::Key_Plus:
    // "=" counts as plus, since on many keyboards the two share a key and plus needs Shift.
    case Qt::Key_Equal:
        SetZoom(zoom_ + 1, middle);
        break;
    case Qt::Key_Minus:
        SetZoom(zoom_ - 1, middle);
        break;
    case Qt::Key_0:
        SetZoom(startZoom_, middle);
        break;
    case Qt::Key_Escape:
    case Qt::Key_Q:
        close();
        break;
    default:
        // Keys not used here go to the base class, which decides whether they are accepted.
        QMainWindow::keyPressEvent(event);
        return;
    }
    event->accept();
}

QWidget* TLogoViewer::View() const {
    return view_;
}
