#include "dialogs.h"

#include <QApplication>
#include <QDir>
#include <QScreen>

QStringList NameFiltersFrom(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')));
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
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return false;
    fileName_ = d.selectedFiles().constFirst().toStdString();
    const qsizetype chosen = nameFilters_.indexOf(d.selectedNameFilter());
    filterIndex_ = chosen >= 0 ? static_cast<int>(chosen) + 1 : 1;
    return true;
}

void TFileDialog::PlaceOnScreen() {
    // Centred across the active window's monitor, a third of the free height above.
    QWidget* active = QApplication::activeWindow();
    QScreen* screen = active ? active->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QFileDialog& d = Dialog();
    const QSize size = d.size().expandedTo(d.sizeHint());
    d.resize(size);
    d.move(area.left() + (area.width() - size.width()) / 2,
                  area.top() + (area.height() - size.height()) / 3);
}
