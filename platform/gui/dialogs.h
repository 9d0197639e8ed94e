#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <string>

// A file dialog that remembers, from its last confirmed use, the file (filled in next time) and
// the selected filter. A dismissed dialog changes neither.
class TFileDialog : public QObject {
public:
    virtual ~TFileDialog();
    TFileDialog(const TFileDialog&) = delete;
    TFileDialog& operator=(const TFileDialog&) = delete;

    // "description|pattern|description|pattern..."
    void SetFilter(const std::string& filter);
    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& name) { fileName_ = name; }
    // 1-based, as the filter pairs are counted.
    int FilterIndex() const { return filterIndex_; }

    // Shows the dialog modally; true when the user confirmed a file.
    bool Execute();

    // The Qt dialog: made when first needed (it is costly to build, and start-up should not wait
    // for it), and gone again when Execute ends.
    QFileDialog& Dialog();

protected:
    // Owned by `owner`, as a control is.
    TFileDialog(QWidget* owner, QFileDialog::AcceptMode mode);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Centres the dialog's frame across the active window's monitor, a third of the free height
    // above it.
    void PlaceOnScreen();
    // Hides whatever popup of the dialog is still showing (a completion list, a drop-down).
    void HidePopups();
    // Deletes the dialog, keeping its layout and size for the next one.
    void Release();

    QWidget* owner_;
    QFileDialog::AcceptMode mode_;
    QPointer<QFileDialog> dialog_;
    QByteArray state_;
    QSize size_;
    QStringList nameFilters_;
    std::string fileName_;
    int filterIndex_ = 1;
    bool placePending_ = false; // shown, and placed by a guessed frame
};

class TOpenDialog final : public TFileDialog {
public:
    explicit TOpenDialog(QWidget* owner) : TFileDialog(owner, QFileDialog::AcceptOpen) {}
};

class TSaveDialog final : public TFileDialog {
public:
    explicit TSaveDialog(QWidget* owner) : TFileDialog(owner, QFileDialog::AcceptSave) {}
};

// Qt's name filters for a "description|pattern" list: "BMP (*.bmp)".
QStringList NameFiltersFrom(const std::string& filter);
