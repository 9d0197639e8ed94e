#pragma once

#include "rgb_image.h"

#include <QImage>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

// The image box: draws its picture at natural size from its top-left corner, cut to the box, over
// the form's background.
class TImage : public QWidget {
public:
    explicit TImage(QWidget* parent);

    // Where what the box shows comes from: composed when first painted after Invalidate(), then
    // kept. An error that comes with it is raised once, after the paint that shows the image.
    void SetSource(std::function<TComposed()> compose);
    // What the box shows has changed.
    void Invalidate();

    // A drag with the left button, reported as the pointer moves: how far since the last report.
    std::function<void(QPoint delta)> OnDrag;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<TComposed()> compose_;
    QImage shown_;
    bool valid_ = false;
    std::optional<QPoint> dragFrom_;
};

// A push button whose click handler runs inside the application's error handling. Space, Enter and
// keypad Enter press it when it has the focus.
class TButton : public QPushButton {
public:
    TButton(QWidget* parent, const QString& caption);
    std::function<void(QObject* sender)> OnClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
