/*
 * Drives the form and its modal dialogs from end to end, checking geometry, pixels, saved bytes
 * and message texts. A dialog runs inside the click, key press or Execute call that opens it, so a
 * test first sets up ModalWatch callbacks to fill in or dismiss it and only then triggers it. The
 * callbacks copy what they see into local variables, which are checked after the call returns.
 * CurrentFileName is state outside the form that saving and loading both set.
 */
#include "application.h"
#include "exceptions.h"
#include "form_fixture.h"

#include <QScrollBar>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <tuple>

namespace {

// Adds a pixel-by-pixel view of the client area to the fixture, so that tests can check what is
// painted as well as what is saved.
class Window : public FormFixture {
protected:
    // What the client area shows, read the way the conversion reads it.
    QImage ClientShown() {
        TForm::Canvas canvas(*form);
        // RGB32 pixels read back with alpha 0xFF, so they compare equal to opaque colours such as
        // ClBtnFace and the results of qRgb.
        QImage image(form->Client()->size(), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, canvas.Pixel(QPoint(x, y)));
        return image;
    }
};

// The file expected from a box with no picture: 176 * 132 = 23232 pixel bytes of packed
// background, then 320 zero bytes up to 23552.
std::vector<unsigned char> EmptyBoxLogo() {
    std::vector<unsigned char> bytes(23552, 0);
    std::fill(bytes.begin(), bytes.begin() + 23232, 0xDB);
    return bytes;
}

} // namespace

// The numbers follow from the form's layout for the default device. The buttons' top is twice the
// box height plus the two gaps: 2 * 132 + 18 + 14 = 296.
TEST_F(Window, IsLaidOutAsDesigned) {
    EXPECT_EQ(form->windowTitle(), "Ovrix-logo-Converter");
    EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(595, 273));
    EXPECT_EQ(form->Image1->geometry(), QRect(8, 0, 176, 132));
    EXPECT_EQ(form->Button1->geometry(), QRect(8, 296, 73, 25));
    EXPECT_EQ(form->Button2->geometry(), QRect(96, 296, 91, 25));
    EXPECT_EQ(form->Button1->text(), "Load Image");
    EXPECT_EQ(form->Button2->text(), "Convert and Save");
    // The tab order comes from setTabOrder in the form's constructor; Tab moves along this chain.
    EXPECT_EQ(form->Button1->nextInFocusChain(), form->Button2);
    // "BMP" and "JPG" first, as designed; the newer kinds after them, all pictures last.
    const QStringList filters = form->OpenDialog1->Dialog().nameFilters();
    // An assertion, not an expectation: back() below must not run on an empty list.
    ASSERT_GE(filters.size(), 3);
    EXPECT_EQ(filters.mid(0, 7), QStringList({"BMP (*.bmp)", "JPG (*.jpg)", "PNG (*.png)", "GIF (*.gif)",
                                              "WebP (*.webp)", "TIFF (*.tif *.tiff)", "SVG (*.svg *.svgz)"}));
    EXPECT_TRUE(filters.back().startsWith("All pictures (")) << filters.back().toStdString();
    EXPECT_EQ(form->SaveDialog1->Dialog().nameFilters(), QStringList({"dat (*.dat)"}));
    EXPECT_TRUE(form->OpenDialog1->Dialog().testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(form->SaveDialog1->Dialog().acceptMode(), QFileDialog::AcceptSave);
    // Without this option Qt asks in a further message box before an existing file is replaced.
    EXPECT_TRUE(form->SaveDialog1->Dialog().testOption(QFileDialog::DontConfirmOverwrite));
    // With no default suffix, a typed name is kept as it is, without ".dat" added.
    EXPECT_TRUE(form->SaveDialog1->Dialog().defaultSuffix().isEmpty());
    // The empty box and the band below it show the form's background.
    const QImage shown = ClientShown();
    // (8, 0) and (183, 131) are opposite corners of the box, as 8 + 176 - 1 = 183; (100, 200) lies
    // in the preview's band.
    EXPECT_EQ(shown.pixel(8, 0), ClBtnFace);
    EXPECT_EQ(shown.pixel(183, 131), ClBtnFace);
    EXPECT_EQ(shown.pixel(100, 200), ClBtnFace);
}

TEST_F(Window, ConvertingTheEmptyBoxWritesBackgroundAndPaintsThePreview) {
    const auto name = dir / "logo.dat";
    ConvertAndSaveAs(name);
    EXPECT_EQ(ReadAll(name), EmptyBoxLogo());
    EXPECT_EQ(CurrentFileName, name);
    // The preview is the packed background expanded again: (192, 192, 192), below the box only.
    const QImage shown = ClientShown();
    // The preview covers columns 8 to 183 and rows 150 to 281: two opposite corners and a point
    // inside. The byte 0xDB is 110 110 11 in bits, and each group moved to the top of a byte gives
    // 192.
    for (QPoint p : {QPoint(8, 150), QPoint(183, 281), QPoint(100, 200)})
        EXPECT_EQ(shown.pixel(p), qRgb(192, 192, 192)) << p.x() << "," << p.y();
    // One pixel above, below and left of the preview, then one inside the box: painting must not
    // spill over its edges or touch the source.
    EXPECT_EQ(shown.pixel(8, 149), ClBtnFace);
    EXPECT_EQ(shown.pixel(8, 282), ClBtnFace);
    EXPECT_EQ(shown.pixel(7, 150), ClBtnFace);
    EXPECT_EQ(shown.pixel(100, 100), ClBtnFace);

    // A repaint the preview did not cause draws the background over it.
    form->Client()->repaint();
    EXPECT_EQ(ClientShown().pixel(100, 200), ClBtnFace);
}

TEST_F(Window, ScrolledWindowStillConvertsTheBox) {
    // Smaller than the form's content in both directions, so both scroll bars are needed; the
    // events are processed so that the new layout is in place before they are checked.
    form->resize(120, 150);
    QApplication::processEvents();
    // Without scroll bars the box would stay at its designed place and the test would prove
    // nothing.
    ASSERT_TRUE(form->verticalScrollBar()->isVisible());
    ASSERT_TRUE(form->horizontalScrollBar()->isVisible());
    form->verticalScrollBar()->setValue(form->verticalScrollBar()->maximum());
    form->horizontalScrollBar()->setValue(form->horizontalScrollBar()->maximum());
    QApplication::processEvents();
    // The buttons now lie where the box was; the logo must still be the box.
    const auto name = dir / "scrolled.dat";
    // The conversion reads through Surface, which shifts its coordinates by Image1's current
    // position less SourceOrigin, so it must follow the box wherever scrolling puts it.
    ConvertAndSaveAs(name);
    EXPECT_EQ(ReadAll(name), EmptyBoxLogo());
}

TEST_F(Window, FailedSaveShowsTheErrorBoxAndTheProgramGoesOn) {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    {
        // Both watches must exist before the click: the save dialog and then the error box appear
        // while it is still running.
        ModalWatch<QMessageBox> error([&](QMessageBox* box) {
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->standardButtons();
            box->accept();
        });
        ModalWatch<QFileDialog> dialog([&](QFileDialog* d) {
            // The folder "missing" does not exist, so the name can be confirmed in the dialog but
            // the file cannot be created.
            TypeFileNameAndConfirm(d, QString::fromStdString(dir / "missing/logo.dat"));
        });
        QTest::mouseClick(form->Button2, Qt::LeftButton);
    }
    EXPECT_EQ(caption, TApplication::Title());
    EXPECT_EQ(text, "Invalid filename.");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, QMessageBox::Ok);
    EXPECT_EQ(LogoBuffer[0], 0xDB); // the conversion ran before the write failed
    // The program goes on: the next save works.
    const auto name = dir / "after.dat";
    ConvertAndSaveAs(name);
    EXPECT_EQ(ReadAll(name), EmptyBoxLogo());
}

TEST_F(Window, DialogsRememberTheirLastConfirmedFileAndFilterOnly) {
    const auto first = dir / "first.jpg";
    {
        ModalWatch<QFileDialog> dialog([&](QFileDialog* d) {
            d->selectNameFilter("JPG (*.jpg)");
            TypeFileNameAndConfirm(d, QString::fromStdString(first));
        });
        // Calling Execute directly leaves out the load that follows it in Button1's handler, so
        // first.jpg need not hold a picture.
        EXPECT_TRUE(form->OpenDialog1->Execute());
    }
    EXPECT_EQ(form->OpenDialog1->FileName(), first);
    // The index counts from 1, so the second entry, JPG, is 2.
    EXPECT_EQ(form->OpenDialog1->FilterIndex(), 2);

    // Reopened: the file and the filter are filled in; dismissing changes neither.
    QString shownName, shownFilter;
    {
        ModalWatch<QFileDialog> dialog([&](QFileDialog* d) {
            // The remembered values are read before the callback alters them; the changes made
            // next must then be dropped by the rejection.
            shownName = d->selectedFiles().value(0);
            shownFilter = d->selectedNameFilter();
            d->selectNameFilter("BMP (*.bmp)");
            // This is the object name of the line edit in Qt's own dialog, which exists because
            // the native dialog is turned off.
            d->findChild<QLineEdit*>("fileNameEdit")->setText("other.bmp");
            d->reject();
        });
        EXPECT_FALSE(form->OpenDialog1->Execute());
    }
    EXPECT_EQ(shownName.toStdString(), first);
    EXPECT_EQ(shownFilter, "JPG (*.jpg)");
    EXPECT_EQ(form->OpenDialog1->FileName(), first);
    EXPECT_EQ(form->OpenDialog1->FilterIndex(), 2);
    // The save dialog keeps its own memory.
    EXPECT_EQ(form->SaveDialog1->FileName(), "");
    // 1 is the first entry: confirming the open dialog has not moved the save dialog's filter.
    EXPECT_EQ(form->SaveDialog1->FilterIndex(), 1);
}

TEST_F(Window, AClosedDialogWatchesNoFolderAndComesBackAsTheUserLeftIt) {
    QSize grown;
    {
        ModalWatch<QFileDialog> dialog([&](QFileDialog* d) {
            // Growing from the current size makes the expected size differ from the one the dialog
            // opens with by itself.
            grown = d->size() + QSize(40, 30);
            d->resize(grown);
            TypeFileNameAndConfirm(d, QString::fromStdString(dir / "first.dat"));
        });
        QTest::mouseClick(form->Button2, Qt::LeftButton);
    }
    // Nothing of the dialog is left to read folders again while the window waits.
    EXPECT_TRUE(form->findChildren<QFileDialog*>().isEmpty());
    // A QFileDialog keeps its folder listing in a QFileSystemModel, which watches the folders it
    // has read; the search covers children at any depth.
    EXPECT_TRUE(form->findChildren<QFileSystemModel*>().isEmpty());

    QSize reopened;
    QString folder;
    {
        ModalWatch<QFileDialog> dialog([&](QFileDialog* d) {
            reopened = d->size();
            folder = d->directory().absolutePath();
            d->reject();
        });
        EXPECT_FALSE(form->SaveDialog1->Execute());
    }
    // The first dialog no longer exists, so size and folder must come from what was kept when it
    // closed.
    EXPECT_EQ(reopened, grown);
    EXPECT_EQ(folder.toStdString(), dir.Path().string());
    // The first closing was a confirmation and this one a rejection; neither may leave a model
    // behind.
    EXPECT_TRUE(form->findChildren<QFileSystemModel*>().isEmpty());
}

TEST(Title, IsTheExecutableNameCutAtTheFirstDotInLowerCaseAfterTheFirst) {
    // The folder part goes first, or "./" and "x.y" would be cut at their own dots.
    // "/opt/x.y/LOGO.tool.exe" becomes "LOGO.tool.exe", then "LOGO", then "Logo". The first letter
    // keeps its case, and an empty name stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/ovrix-logo-converter", "ovrix-logo-converter"},
        {"./Ovrix-Logo-Converter", "Ovrix-logo-converter"},
        {"/opt/x.y/LOGO.tool.exe", "Logo"},
        {"Project1.exe", "Project1"},
        {"", ""},
    };
    for (auto [exe, title] : cases)
        EXPECT_EQ(TApplication::TitleFromExecutable(exe), title) << exe;
}

TEST(ErrorBox, ShowsTheMessageRuleForEachKindOfError) {
    // Three rules: an I/O code is turned into a fixed text, a picture error shows its own message,
    // and running out of memory has a text of its own.
    const std::pair<std::exception_ptr, std::string> cases[] = {
        {std::make_exception_ptr(EInOutError(5)), "File access denied."},
        {std::make_exception_ptr(EInvalidGraphic("Unknown picture file extension (.gif)")),
         "Unknown picture file extension (.gif)"},
        {std::make_exception_ptr(std::bad_alloc()), "Out of memory."},
    };
    for (const auto& [error, shown] : cases) {
        // Fresh in each round, so a box that never appears leaves it empty and fails the
        // comparison.
        QString text;
        ModalWatch<QMessageBox> box([&](QMessageBox* b) {
            text = b->text();
            b->accept();
        });
        TApplication::HandleException(error);
        EXPECT_EQ(text.toStdString(), shown);
    }
}

TEST_F(Window, MessagesShowTheirExactCharactersNotMarkup) {
    // A file name is outside input: tags in it are characters, in any box.
    const auto name = dir / "x<b>bold</b>.bmp";
    QString text;
    // Starts as AutoText, under which Qt would take the tags for markup; only a box that was seen
    // and set to plain text passes.
    Qt::TextFormat format = Qt::AutoText;
    {
        ModalWatch<QMessageBox> box([&](QMessageBox* b) {
            text = b->text();
            format = b->textFormat();
            b->accept();
        });
        ModalWatch<QFileDialog> dialog(
            [&](QFileDialog* d) { TypeFileNameAndConfirm(d, QString::fromStdString(name)); });
        QTest::mouseClick(form->Button1, Qt::LeftButton);
    }
    // The slash in "</b>" splits the name into a folder and a file, neither of which exists, so
    // opening fails with ENOENT.
    EXPECT_EQ(text.toStdString(), "Cannot open file \"" + name + "\". " + std::strerror(ENOENT) + ".");
    EXPECT_EQ(format, Qt::PlainText);
}

TEST_F(Window, TabCyclesThroughTheTwoButtonsOnly) {
    // Every widget of the window that Tab can reach, the window itself included.
    QList<QWidget*> widgets = form->findChildren<QWidget*>();
    widgets << form.get();
    QList<QWidget*> stops;
    for (QWidget* w : widgets)
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(form.get()))
            stops << w;
    EXPECT_EQ(stops.size(), 2);
    EXPECT_TRUE(stops.contains(form->Button1) && stops.contains(form->Button2));
    form->Button1->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->Button2);
    // From the last stop Tab wraps to the first, and Backtab then wraps the other way.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->Button1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), form->Button2);
}

TEST_F(Window, EnterAndKeypadEnterPressTheFocusedButton) {
    // The accept mode tells which button was pressed: Button1 opens a dialog for loading, Button2
    // one for saving.
    const std::tuple<TButton*, Qt::Key, Qt::KeyboardModifiers, QFileDialog::AcceptMode> cases[] = {
        {form->Button1, Qt::Key_Return, Qt::NoModifier, QFileDialog::AcceptOpen},
        {form->Button1, Qt::Key_Enter, Qt::KeypadModifier, QFileDialog::AcceptOpen},
        {form->Button2, Qt::Key_Return, Qt::NoModifier, QFileDialog::AcceptSave},
        {form->Button2, Qt::Key_Enter, Qt::KeypadModifier, QFileDialog::AcceptSave},
    };
    for (const auto& [button, key, modifiers, mode] : cases) {
        // Empty until a dialog appears, so a key that opens nothing does not equal the expected
        // mode.
        std::optional<QFileDialog::AcceptMode> opened;
        // LoadPictureFile loads CurrentFileName even after a dismissal, so a failed load can raise
        // a box inside the key click; left open, it would block the test.
        ModalWatch<QMessageBox> box([](QMessageBox* b) { b->accept(); }); // the dismissed open dialog's
        {
            ModalWatch<QFileDialog> dialog([&](QFileDialog* d) {
                opened = d->acceptMode();
                d->reject();
            });
            button->setFocus();
            QTest::keyClick(button, key, modifiers);
        }
        EXPECT_EQ(opened, mode) << button->text().toStdString() << " " << key;
    }
    // Other keys with Enter held do not press it.
    bool opened = false;
    {
        ModalWatch<QFileDialog> dialog([&](QFileDialog* d) {
            opened = true;
            // Should a dialog open after all, it is closed, so the test fails instead of hanging.
            d->reject();
        });
        QTest::keyClick(form->Button2, Qt::Key_Return, Qt::ControlModifier);
        // Runs the event loop for 100 ms with the watch still in place, so that a dialog opening
        // late is noticed too.
        QTest::qWait(100);
    }
    EXPECT_FALSE(opened);
}
