#include "application.h"

#include "exceptions.h"
#include "form.h"
#include "jpeg_image.h"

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
    // Decided once: a palette display gets quantised JPEG colours.
    const QScreen* screen = QGuiApplication::primaryScreen();
    TJPEGImage::SetLowColourDisplay(screen && screen->depth() <= 8);
}

TApplication::~TApplication() = default;

int TApplication::Run(TForm& mainForm) {
    mainForm.ShowAtDesignedPlace();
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

QString TApplication::Title() { return QApplication::applicationName(); }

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
        QMessageBox box(QMessageBox::Critical, Title(), text, QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    } catch (...) {
        // Out of memory while showing the box: nothing more can be said.
    }
}

void TApplication::QueueException(std::exception_ptr error) {
    QTimer::singleShot(0, qApp, [error] { HandleException(error); });
}
