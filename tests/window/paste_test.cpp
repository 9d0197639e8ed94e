// The open dialog's kinds, a PNG chosen in it, and Paste: a picture's bytes or a copied file from the
// clipboard, by the menu item and by Ctrl+V; nothing usable leaves the item disabled and Ctrl+V idle.
#include "application.h"
#include "form_fixture.h"
#include "graphic.h"
#include "picture.h"

#include <QClipboard>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

namespace {

const std::string Fixtures = FORMAT_FIXTURES;

// The logo of what the core composes for `file` at actual size over the button face.
std::vector<unsigned char> LogoOf(const std::string& file) {
    // Loads and composes directly, without form, dialog or clipboard. The result matches a saved
    // logo only while the form has actual size, no offset and truncation, the state in which these
    // tests leave it.
    TPicture picture;
    picture.LoadFromFile(file);
    const TRgbImage shown = ComposeShown(*picture.Graphic(), ClBtnFace);
    // The pixels take 132 * 176 = 23232 bytes; the remaining 320 at the end stay zero.
    std::vector<unsigned char> bytes(23552, 0);
    for (int r = 0; r < 132; ++r)
        for (int c = 0; c < 176; ++c) {
            const TRgb rgb = shown.Pixel(c, r);
            // Row r starts at r * 176, so column 10 of row 2 is byte 362. PackColor332 expects red
            // in the lowest byte.
            bytes[r * 176 + c] = PackColor332(RedOf(rgb) | (GreenOf(rgb) << 8) | (BlueOf(rgb) << 16));
        }
    return bytes;
}

// The tests put data on the clipboard with SetClipboard, paste it by key or menu item, and compare
// what Convert saves with LogoOf of the source file.
class Paste : public FormFixture {
protected:
    std::vector<unsigned char> Convert() {
        const auto name = dir / "logo.dat";
        ConvertAndSaveAs(name);
        return ReadAll(name);
    }
    // Presses Ctrl+V in the window; the error box's text, empty when none showed.
    QString PressCtrlV() {
        QString error;
        // The handler copies the text and accepts the box at once, because an open modal box would
        // hold up the key press that caused it.
        ModalWatch<QMessageBox> box([&](QMessageBox* b) {
            error = b->text();
            b->accept();
        });
        form->activateWindow();
        QTest::keyClick(form.get(), Qt::Key_V, Qt::ControlModifier);
        // Draws the box at once, while the watch is still in place, so that a message raised by
        // drawing would be caught as well.
        form->Image1->repaint();
        QCoreApplication::processEvents();
        return error;
    }
    // Ownership passes to the clipboard. The events are then processed so that the form can react
    // to the change before a test looks at whether Paste1 is enabled.
    void SetClipboard(std::unique_ptr<QMimeData> data) {
        QGuiApplication::clipboard()->setMimeData(data.release());
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(Paste, OpenDialogOffersEachKindAfterBmpAndJpgAndAllPicturesLast) {
    QStringList filters;
    QString selected;
    {
        // Dismissed, the dialog leaves the empty name to load, which is refused.
        ModalWatch<QMessageBox> box([](QMessageBox* b) { b->accept(); });
        // The lists are read before the dialog is rejected. Both watches have to exist before the
        // click, as the message box follows directly on the dialog.
        ModalWatch<QFileDialog> dialog([&](QFileDialog* d) {
            filters = d->nameFilters();
            selected = d->selectedNameFilter();
            d->reject();
        });
        QTest::mouseClick(form->Button1, Qt::LeftButton);
    }
    // An ASSERT, because filters[7] below is valid only with eight entries.
    ASSERT_EQ(filters.size(), 8);
    EXPECT_EQ(filters.mid(0, 7), QStringList({"BMP (*.bmp)", "JPG (*.jpg)", "PNG (*.png)", "GIF (*.gif)",
                                              "WebP (*.webp)", "TIFF (*.tif *.tiff)", "SVG (*.svg *.svgz)"}));
    EXPECT_EQ(filters[7],
              "All pictures (*.bmp *.jpg *.jpeg *.ico *.wmf *.emf *.png *.gif *.webp *.tif *.tiff "
              "*.svg *.svgz)");
    EXPECT_EQ(selected, "BMP (*.bmp)");
}

TEST_F(Paste, APngTypedIntoTheOpenDialogLoadsAndConverts) {
    const std::string name = Fixtures + "/rgba8.png";
    {
        ModalWatch<QFileDialog> dialog(
            [&](QFileDialog* d) { TypeFileNameAndConfirm(d, QString::fromStdString(name)); });
        QTest::mouseClick(form->Button1, Qt::LeftButton);
    }
    // Opening by the dialog records the full name, unlike pasted bytes, which leave it empty.
    EXPECT_EQ(CurrentFileName, name);
    EXPECT_EQ(Convert(), LogoOf(name));
}

TEST_F(Paste, PictureBytesOnTheClipboardLoadByMenuAndCtrlV) {
    const std::string png = Fixtures + "/rgba8.png";
    const std::vector<unsigned char> bytes = ReadAll(png);
    auto data = std::make_unique<QMimeData>();
    data->setData("image/png",
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    // The clipboard offers text beside the picture, and the picture has to be the one that is
    // used.
    data->setText("some words too");
    SetClipboard(std::move(data));
    ASSERT_TRUE(form->Paste1->isEnabled());
    EXPECT_EQ(form->Paste1->shortcut(), QKeySequence(QKeySequence::Paste));
    EXPECT_EQ(PressCtrlV(), "");
    EXPECT_EQ(CurrentFileName, ""); // pasted bytes name no file
    EXPECT_EQ(Convert(), LogoOf(png));

    // The menu item does the same, with another kind on the clipboard.
    const std::string gif = Fixtures + "/transparent.gif";
    const std::vector<unsigned char> gifBytes = ReadAll(gif);
    data = std::make_unique<QMimeData>();
    data->setData("image/gif",
                  QByteArray(reinterpret_cast<const char*>(gifBytes.data()), qsizetype(gifBytes.size())));
    SetClipboard(std::move(data));
    // Triggers the action directly, so this paste does not depend on the shortcut or on the window
    // having the focus.
    form->Paste1->trigger();
    EXPECT_EQ(Convert(), LogoOf(gif));
}

TEST_F(Paste, ACopiedFileLoadsAsIfDropped) {
    const std::string name = Fixtures + "/palette4_trns.png";
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(name))});
    SetClipboard(std::move(data));
    ASSERT_TRUE(form->Paste1->isEnabled());
    EXPECT_EQ(PressCtrlV(), "");
    EXPECT_EQ(CurrentFileName, name);
    // The dialog has to take over the pasted file's name too, as the picture now belongs to a file
    // on disk.
    EXPECT_EQ(form->OpenDialog1->FileName(), name);
    EXPECT_EQ(Convert(), LogoOf(name));
}

TEST_F(Paste, DamagedBytesShowTheKindsMessageAndKeepThePicture) {
    const std::string name = Fixtures + "/rgb8.png";
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(name))});
    SetClipboard(std::move(data));
    // A good picture is loaded first, so that there is something to keep when the next paste
    // fails.
    EXPECT_EQ(PressCtrlV(), "");
    data = std::make_unique<QMimeData>();
    // The first four bytes are those of a real PNG signature and the rest is not, so the data is
    // taken for a PNG and then refused. The escape ends after 89 because P is not a hexadecimal
    // digit.
    data->setData("image/png", QByteArray("\x89PNG not really"));
    SetClipboard(std::move(data));
    EXPECT_EQ(PressCtrlV(), "PNG image is not valid.");
    EXPECT_EQ(Convert(), LogoOf(name));
}

TEST_F(Paste, NothingUsableDisablesTheItemAndCtrlVDoesNothing) {
    const std::string name = Fixtures + "/rgb8.png";
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(name))});
    SetClipboard(std::move(data));
    EXPECT_EQ(PressCtrlV(), "");
    // The logo before the useless pastes. Every later conversion has to equal it, which shows that
    // the picture was left alone.
    const std::vector<unsigned char> before = Convert();
    // The first round offers plain text, the second a web address. The latter is a URL like that
    // of a copied file but names nothing on this machine, so it must not enable the item.
    for (int i = 0; i < 2; ++i) {
        data = std::make_unique<QMimeData>();
        if (i == 0)
            data->setText("just words");
        else
            data->setUrls({QUrl("https://example.org/a.png")});
        SetClipboard(std::move(data));
        EXPECT_FALSE(form->Paste1->isEnabled());
        EXPECT_EQ(PressCtrlV(), "");
        EXPECT_EQ(Convert(), before);
    }
    // Paste is a menu action with a shortcut: no control of its own, so never a Tab stop.
    for (const QWidget* child : form->findChildren<QWidget*>())
        EXPECT_FALSE(child->actions().contains(form->Paste1) && child->focusPolicy() & Qt::TabFocus &&
                     child != form.get());
}
