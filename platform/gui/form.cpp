#include "form.h"

#include "application.h"
#include "exceptions.h"
#include "messages.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

namespace {

constexpr int DesignDpi = 96;
constexpr int DesignTextHeight = 13;
constexpr int DesignFontHeight = 11; // pixels: 8 points at 96 dpi

QFont DesignFont() {
    if (QFontDatabase::families().contains(QStringLiteral("MS Sans Serif"))) {
        QFont font(QStringLiteral("MS Sans Serif"));
        font.setPixelSize(DesignFontHeight);
        return font;
    }
    // Liberation Sans keeps the captions within the designed button widths.
    QFont font(QStringLiteral("Liberation Sans"), 8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace

TPaintLayer::TPaintLayer(QWidget* client) : QWidget(client) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    client->installEventFilter(this);
}

bool TPaintLayer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize)
        setGeometry(static_cast<QWidget*>(watched)->rect()); // covers the whole client area
    return false;
}

void TPaintLayer::SetPixel(QPoint at, QRgb colour) {
    if (pixels_.size() != size()) {
        QImage grown(size(), QImage::Format_ARGB32);
        grown.fill(Qt::transparent);
        if (!pixels_.isNull()) {
            QPainter p(&grown);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(0, 0, pixels_);
        }
        pixels_ = std::move(grown);
    }
    if (!pixels_.rect().contains(at))
        return; // off the client area, as a paint off the screen
    pixels_.setPixel(at, colour | 0xFF000000u);
    pending_ |= QRect(at, QSize(1, 1));
}

void TPaintLayer::Flush() {
    if (pending_.isEmpty())
        return;
    own_ += pending_;
    update(pending_);
    pending_ = QRect();
}

void TPaintLayer::Clear() {
    if (pixels_.isNull())
        return;
    pixels_ = QImage();
    pending_ = QRect();
    own_ = QRegion();
    update();
}

void TPaintLayer::paintEvent(QPaintEvent* event) {
    if (pixels_.isNull())
        return;
    if (!rendering_) {
        // Whatever repaints here that the layer did not ask for draws the form over its pixels.
        const QRegion foreign = event->region() - own_;
        own_ -= event->region();
        if (!foreign.isEmpty()) {
            QPainter erase(&pixels_);
            erase.setCompositionMode(QPainter::CompositionMode_Clear);
            for (const QRect& r : foreign)
                erase.fillRect(r, Qt::transparent);
        }
    }
    QPainter painter(this);
    for (const QRect& r : event->region())
        painter.drawImage(r.topLeft(), pixels_, r);
}

TForm::TForm() : client_(new QWidget), layer_(new TPaintLayer(client_)) {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor::fromRgb(ClBtnFace));
    palette.setColor(QPalette::Button, QColor::fromRgb(ClBtnFace));
    // One look whether active or not: Qt repaints a window whose palette changes with activation,
    // and that would wipe the preview as soon as the save dialog takes the focus.
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = static_cast<QPalette::ColorRole>(role);
        palette.setBrush(QPalette::Inactive, r, palette.brush(QPalette::Active, r));
    }
    setPalette(palette);
    setBackgroundRole(QPalette::Window);
    setFrameShape(QFrame::NoFrame);
    // A scroll area takes the focus by default: an invisible Tab stop between the controls.
    setFocusPolicy(Qt::NoFocus);
    // Drags reach a scroll area through its viewport.
    viewport()->setAcceptDrops(true);
    setWidgetResizable(true);
    client_->setAutoFillBackground(true);
    setWidget(client_);
    viewport()->setAutoFillBackground(true);
}

void TForm::ApplyDesignFont() {
    QFont font = DesignFont();
    const qreal dpi = screen() ? screen()->logicalDotsPerInchY() : DesignDpi;
    if (std::lround(dpi) != DesignDpi) {
        font.setPixelSize(static_cast<int>(std::lround(DesignFontHeight * dpi / DesignDpi)));
        const int textHeight = QFontMetrics(font).height();
        if (textHeight != DesignTextHeight) {
            auto scale = [&](int v) {
                return static_cast<int>(std::lround(double(v) * textHeight / DesignTextHeight));
            };
            for (QWidget* control : client_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (control == layer_)
                    continue;
                const QRect g = control->geometry();
                control->setGeometry(
                    QRect(QPoint(scale(g.left()), scale(g.top())),
                          QPoint(scale(g.left() + g.width()) - 1, scale(g.top() + g.height()) - 1)));
            }
        }
    }
    setFont(font);
    FitExtent();
}

void TForm::FitExtent() {
    QRect extent;
    for (QWidget* control : client_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (control != layer_)
            extent |= control->geometry();
    client_->setMinimumSize(extent.right() + 1, extent.bottom() + 1);
    layer_->raise();
}

void TForm::ShowAtDesignedPlace() {
    FitExtent();
    // Until a window manager frames it, the client area is the whole designed size.
    move(designed_.topLeft());
    resize(designed_.size());
    framePending_ = true;
    show();
    FitFrame();
}

bool TForm::event(QEvent* event) {
    const bool handled = QScrollArea::event(event);
    // The frame arrives from the window manager some time after show(): it reparents and moves
    // the window, so the first move or resize after that carries it.
    if (framePending_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        FitFrame();
    return handled;
}

void TForm::FitFrame() {
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    if (outer == inner)
        return; // not framed (yet, or ever: no window manager)
    framePending_ = false;
    const QSize frame = outer.size() - inner.size();
    resize(designed_.size() - frame);
    if (outer.topLeft() != designed_.topLeft())
        move(designed_.topLeft());
}

QString TForm::DroppableFile(const QMimeData* data) const {
    if (!OnDropFile || !data || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.constFirst().isLocalFile())
        return {};
    const QString name = urls.constFirst().toLocalFile();
    return QFileInfo(name).isDir() ? QString() : name;
}

namespace {

// Takes the drop as a copy (or, failing that, a link): accepting a move would have the source
// delete the user's file.
bool AcceptWithoutMove(QDropEvent* event) {
    for (Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction})
        if (event->possibleActions() & action) {
            event->setDropAction(action);
            event->accept();
            return true;
        }
    event->ignore();
    return false;
}

} // namespace

void TForm::dragEnterEvent(QDragEnterEvent* event) {
    if (DroppableFile(event->mimeData()).isEmpty() || !AcceptWithoutMove(event))
        event->ignore();
}

void TForm::dragMoveEvent(QDragMoveEvent* event) {
    if (DroppableFile(event->mimeData()).isEmpty() || !AcceptWithoutMove(event))
        event->ignore();
}

void TForm::dropEvent(QDropEvent* event) {
    const QString name = DroppableFile(event->mimeData());
    if (name.isEmpty() || !AcceptWithoutMove(event)) {
        event->ignore();
        return;
    }
    // Loaded after the drop has ended: an error box must not hold the drag source waiting.
    QTimer::singleShot(0, this, [this, file = name.toStdString()] {
        TApplication::Dispatch([&] {
            if (OnDropFile)
                OnDropFile(file);
        });
    });
}

void TForm::scrollContentsBy(int dx, int dy) {
    layer_->Clear(); // a scroll repaints the client area
    QScrollArea::scrollContentsBy(dx, dy);
}

TForm::Canvas::Canvas(TForm& form) : form_(form) {
    shown_ = QImage(form.client_->size(), QImage::Format_RGB32);
    if (shown_.isNull())
        throw EOutOfResources(Msg::CreateDeviceContext);
    shown_.setDevicePixelRatio(1); // one picture pixel per logical pixel at any screen scale
    form.layer_->SetRendering(true);
    form.client_->render(&shown_);
    form.layer_->SetRendering(false);
}

QRgb TForm::Canvas::Pixel(QPoint at) const {
    return shown_.rect().contains(at) ? shown_.pixel(at) : InvalidPixel;
}

void TForm::Canvas::SetPixel(QPoint at, QRgb colour) {
    form_.layer_->SetPixel(at, colour);
    if (shown_.rect().contains(at))
        shown_.setPixel(at, colour | 0xFF000000u);
}
