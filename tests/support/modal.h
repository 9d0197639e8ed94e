#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <memory>

// While it lives, runs `action` once on the first modal widget of type T that opens (the real
// dialog, driven as a user would). Gives up after a few seconds, closing whatever modal is open,
// so that a missing dialog fails the test instead of hanging it.
template <typename T> class ModalWatch {
public:
    explicit ModalWatch(std::function<void(T*)> action) : timer_(std::make_unique<QTimer>()) {
        clock_.start();
        QObject::connect(timer_.get(), &QTimer::timeout, [this, action] {
            if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
                modal && modal->isVisible()) {
                timer_->stop();
                fired_ = true;
                action(modal);
            } else if (clock_.elapsed() > 5000) {
                timer_->stop();
                if (QWidget* other = QApplication::activeModalWidget())
                    other->close();
            }
        });
        timer_->start(10);
    }
    ModalWatch(const ModalWatch&) = delete;
    ModalWatch& operator=(const ModalWatch&) = delete;
    bool Fired() const { return fired_; }

private:
    std::unique_ptr<QTimer> timer_;
    QElapsedTimer clock_;
    bool fired_ = false;
};

// Types a name into a Qt file dialog and presses Enter, as a user does: after the dialog has listed
// its folder (until then the listing may still select the remembered file over what was typed).
inline void TypeFileNameAndConfirm(QFileDialog* dialog, const QString& name) {
    if (auto* model = dialog->findChild<QFileSystemModel*>()) {
        const QModelIndex folder = model->index(dialog->directory().absolutePath());
        [[maybe_unused]] const bool listed = QTest::qWaitFor(
            [&] { return !model->canFetchMore(folder) && model->rowCount(folder) > 0; }, 2000);
        QCoreApplication::processEvents();
    }
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
}
