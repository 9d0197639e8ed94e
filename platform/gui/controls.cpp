/*
 * An image box that composes its picture only when a paint needs it, and a push button that also
 * answers Enter. Invalidate marks the kept picture stale, and the next paint asks the source for a
 * new one. Drag reports and clicks go through TApplication::Dispatch, so an error in a handler
 * ends in the error box.
 */
#include "controls.h"

#include "application.h"
#include "form.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

TImage::TImage(QWidget* parent) : QWidget(parent) {
    // Qt then clears nothing beforehand, so paintEvent must fill the whole box itself, even around
    // a small picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TImage::SetSource(std::function<TComposed()> compose) {
    compose_ = std::move(compose);
    Invalidate();
}

void TImage::Invalidate() {
    valid_ = false;
    update();
}

void TImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgb(ClBtnFace));
    std::exception_ptr error;
    if (!valid_ && compose_) {
        TComposed composed = compose_();
        error = composed.error;
        const TRgbImage& image = composed.image;
        shown_ = QImage(image.Width(), image.Height(), QImage::Format_RGB32);
        for (int y = 0; y < image.Height(); ++y)
            std::copy_n(image.Line(y), image.Width(), reinterpret_cast<QRgb*>(shown_.scanLine(y)));
        // Set even when an error came along; otherwise every repaint would compose again and queue
        // another error box.
        valid_ = true;
    }
    if (!shown_.isNull())
        painter.drawImage(QPoint(0, 0), shown_);
    // A picture that fails to decode says so once, after this paint.
    if (error)
        TApplication::QueueException(error);
}

void TImage::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && OnDrag) {
        dragFrom_ = event->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
    }
    QWidget::mousePressEvent(event);
}

void TImage::mouseMoveEvent(QMouseEvent* event) {
    if (dragFrom_ && (event->buttons() & Qt::LeftButton)) {
        const QPoint at = event->position().toPoint();
        const QPoint delta = at - *dragFrom_;
        // The next report counts from here: a pointer at x 10, 14, then 20 reports 4 and 6, not 4
        // and 10.
        dragFrom_ = at;
        if (!delta.isNull())
            TApplication::Dispatch([this, delta] { OnDrag(delta); });
    }
    QWidget::mouseMoveEvent(event);
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && dragFrom_) {
        dragFrom_.reset();
        unsetCursor();
    }
    QWidget::mouseReleaseEvent(event);
}

TButton::TButton(QWidget* parent, const QString& caption) : QPushButton(caption, parent) {
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        if (OnClick)
            TApplication::Dispatch([this] { OnClick(this); });
    });
}

void TButton::keyPressEvent(QKeyEvent* event) {
    // Qt presses a button on Enter only as a dialog's default button; the form is no dialog.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Keypad Enter carries the keypad modifier, which must not count as a modifier held down.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // A held key clicks once; its repeats are swallowed.
        if (!event->isAutoRepeat())
            click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}
