#include "application.h"

#include "exceptions.h"
#include "form.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <cctype>
#include <new>

TApplication::TApplication(int& argc, char** argv) : app_(std::make_unique<QApplication>(argc, argv)) {
    const std::string exe = argc > 0 && argv[0] ? argv[0] : "";
    QApplication::setApplicationName(QString::fromStdString(TitleFromExecutable(exe)));
    // The title stands alone in captions: Qt must not append it to window titles.
    QApplication::setApplicationDisplayName(QString());
    QApplication::setQuitOnLastWindowClosed(true);
}

TApplication::~TApplication() = default;

int TApplication::Run(TForm& mainForm, std::function<void()> started) {
    mainForm.ShowAtDesignedPlace();
    if (started)
        QTimer::singleShot(0, &mainForm, [started = std::move(started)] { Dispatch(started); });
    return QApplication::exec();
}

std::string TApplication::TitleFromExecutable(std::string_view path) {
    if (auto slash = path.find_last_of('/'); slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    if (auto dot = path.find('.'); dot != std::string_view::npos)
        path = path.substr(0, dot);
    std::string title(path);
    for (std::size_t i = 1; i < title.size(); ++i)
        title[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(title[i])));
    return title;
}

QString TApplication::Title() {
    return QApplication::applicationName();
}

std::string TApplication::MessageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::bad_alloc&) {
        return EOutOfMemory().Message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

void TApplication::HandleException(std::exception_ptr error) noexcept {
    try {
        const QString text = QString::fromStdString(ErrorBoxText(MessageOf(error)));
        QWidget* owner = QApplication::activeWindow();
        // Before the window manager has activated the form (a refusal at start-up), the box still
        // belongs to it, so that it opens over the form and not at a random place.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!owner && w->isVisible() && dynamic_cast<TForm*>(w))
                owner = w;
        QMessageBox box(QMessageBox::Critical, Title(), text, QMessageBox::Ok, owner);
        // QMessageBox guesses rich text from tags in the message.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    } catch (...) {
        // Out of memory while showing the box: nothing more can be said.
    }
}

void TApplication::QueueException(std::exception_ptr error) {
    QTimer::singleShot(0, qApp, [error] { HandleException(error); });
}
