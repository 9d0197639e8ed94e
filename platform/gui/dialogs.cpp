#include "dialogs.h"

#include <QApplication>
#include <QDir>
#include <QScreen>

QStringList NameFiltersFrom(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << QStringLiteral("%1 (%2)").arg(
            parts[i], QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')));
    return filters;
}

TFileDialog::TFileDialog(QWidget* owner, QFileDialog::AcceptMode mode)
    : QObject(owner), owner_(owner), mode_(mode) {}

QFileDialog& TFileDialog::Dialog() {
    if (dialog_)
        return *dialog_;
    dialog_ = new QFileDialog(owner_);
    // Qt's own dialog on every desktop, so that it behaves alike everywhere.
    dialog_->setOption(QFileDialog::DontUseNativeDialog);
    dialog_->setAcceptMode(mode_);
    // Any name is accepted: the command itself reports a file that cannot be opened.
    dialog_->setFileMode(QFileDialog::AnyFile);
    dialog_->setOption(QFileDialog::DontConfirmOverwrite);
    dialog_->setDefaultSuffix(QString());
    dialog_->setSizeGripEnabled(true);
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setNameFilters(nameFilters_);
    dialog_->installEventFilter(this);
    if (!state_.isEmpty())
        dialog_->restoreState(state_);
    if (size_.isValid())
        dialog_->resize(size_);
    return *dialog_;
}

TFileDialog::~TFileDialog() = default;

void TFileDialog::SetFilter(const std::string& filter) {
    nameFilters_ = NameFiltersFrom(filter);
    if (dialog_)
        dialog_->setNameFilters(nameFilters_);
}

bool TFileDialog::Execute() {
    QFileDialog& d = Dialog();
    if (filterIndex_ >= 1 && filterIndex_ <= nameFilters_.size())
        d.selectNameFilter(nameFilters_[filterIndex_ - 1]);
    if (fileName_.empty()) {
        d.setDirectory(QDir::currentPath());
        d.selectFile(QString());
    } else {
        d.selectFile(QString::fromStdString(fileName_));
    }
    PlaceOnScreen();
    const int result = d.exec();
    // With no window manager nobody hands the keyboard back, and it falls to the root window.
    if (QWidget* window = owner_->window(); window->isVisible())
        window->activateWindow();
    const bool confirmed = result == QDialog::Accepted && !d.selectedFiles().isEmpty();
    if (confirmed) {
        fileName_ = d.selectedFiles().constFirst().toStdString();
        const qsizetype chosen = nameFilters_.indexOf(d.selectedNameFilter());
        filterIndex_ = chosen >= 0 ? static_cast<int>(chosen) + 1 : 1;
    }
    Release();
    return confirmed;
}

void TFileDialog::Release() {
    // A closed dialog's folder model would go on watching every folder it listed and read one
    // again, with a file type for each name, whenever it changes: a busy /tmp kept the program
    // working long after the dialog closed, and its window slow to close. The dialog goes; how the
    // user left it (size, view, history) comes back with the next one.
    QFileDialog* dialog = dialog_;
    dialog_ = nullptr;
    state_ = dialog->saveState();
    size_ = dialog->size();
    // Its destruction sends events the filter must not see: the dialog is no longer whole.
    dialog->removeEventFilter(this);
    delete dialog;
}

namespace {

// What the window manager's frame adds around a window: null until it has been framed.
QMargins FrameOf(const QWidget& window) {
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

} // namespace

void TFileDialog::PlaceOnScreen() {
    QWidget* active = QApplication::activeWindow();
    QScreen* screen = active ? active->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QFileDialog& d = Dialog();
    const QSize size = d.size().expandedTo(d.sizeHint());
    d.resize(size);
    // A dialog is framed only once shown; until then the owner's frame is the best guess, since
    // the same window manager frames both.
    QMargins frame = FrameOf(d);
    placePending_ = frame.isNull();
    if (placePending_)
        frame = FrameOf(*owner_->window());
    const QSize outer = size.grownBy(frame);
    // move() places a window's frame.
    d.move(area.left() + (area.width() - outer.width()) / 2,
           area.top() + (area.height() - outer.height()) / 3);
}

bool TFileDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched != dialog_)
        return false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        // The first move or resize after the window manager framed the dialog tells its frame.
        if (placePending_ && !FrameOf(*dialog_).isNull())
            PlaceOnScreen();
        break;
    case QEvent::Hide:
        placePending_ = false;
        HidePopups();
        break;
    default:
        break;
    }
    return false;
}

void TFileDialog::HidePopups() {
    // A popup is a window of its own: hiding the dialog leaves it on screen. Qt's completer shows
    // its list as one, with the file name box as its focus proxy, and when Enter in that box
    // accepts the dialog, the completer takes the key as handled and keeps its list up, grabbing
    // the next click or key press.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == dialog_ || w->windowType() != Qt::Popup || !w->isVisible())
            continue;
        const QWidget* proxy = w->focusProxy();
        if (dialog_->isAncestorOf(w) || (proxy && dialog_->isAncestorOf(proxy)))
            w->hide();
    }
}
