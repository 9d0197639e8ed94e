#include "controls.h"

#include "application.h"
#include "form.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

TImage::TImage(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    picture_.OnChange = [this] { update(); };
}

void TImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgb(ClBtnFace));
    TGraphic* graphic = picture_.Graphic();
    if (!graphic)
        return;
    painter.setClipRect(rect() & QRect(0, 0, ShownWidth, ShownHeight));
    try {
        graphic->Draw(painter, QPoint(0, 0));
    } catch (...) {
        // A picture that fails to decode says so once, after this paint.
        TApplication::QueueException(std::current_exception());
    }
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
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (!event->isAutoRepeat())
            click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}
