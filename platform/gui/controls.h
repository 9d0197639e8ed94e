#pragma once

#include "picture.h"

#include <QPushButton>
#include <QWidget>

#include <functional>

// The image box: draws its picture at natural size from its top-left corner, cut to the box, over
// the form's background.
class TImage : public QWidget {
public:
    explicit TImage(QWidget* parent);
    TPicture& Picture() { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TPicture picture_;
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
