#include "application.h"
#include "bmp_writer.h"
#include "exceptions.h"
#include "file_io.h"
#include "form_fixture.h"
#include "jpeg_image.h"
#include "qt_bridge.h"

#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// The logo the box gives when it shows `picture` from its top-left corner over the background.
std::vector<unsigned char> ExpectedLogo(const QImage& picture) {
    std::vector<unsigned char> bytes(23552, 0);
    for (int r = 0; r < 132; ++r)
        for (int c = 0; c < 176; ++c) {
            const QRgb rgb = picture.rect().contains(c, r) ? picture.pixel(c, r) : ClBtnFace;
            bytes[r * 176 + c] = PackColor332(qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16));
        }
    return bytes;
}

class LoadImage : public FormFixture {
protected:
    // Clicks "Load Image"; confirms `name` in the open dialog, or dismisses it when name is empty.
    // Returns the error box's text, empty when none showed.
    QString Load(const std::string& name) {
        QString error;
        ModalWatch<QMessageBox> box([&](QMessageBox* b) {
            error = b->text();
            b->accept();
        });
        ModalWatch<QFileDialog> dialog([&](QFileDialog* d) {
            if (name.empty())
                d->reject();
            else
                TypeFileNameAndConfirm(d, QString::fromStdString(name));
        });
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        // A box raised by the first paint of the picture shows after that paint.
        form->Image1->repaint();
        QCoreApplication::processEvents();
        return error;
    }
    std::vector<unsigned char> Convert() {
        const auto name = dir / "logo.dat";
        ConvertAndSaveAs(name);
        return ReadAll(name);
    }
    std::string Picture(const std::string& fileName, const QImage& image) {
        const auto name = dir / fileName;
        WriteAll(name, Bmp24(image));
        return name;
    }
};

} // namespace

TEST_F(LoadImage, ShowsALargePictureCutToTheBoxAndConvertsExactlyThat) {
    const QImage picture = NoisyPicture(320, 240);
    EXPECT_EQ(Load(Picture("big.bmp", picture)), "");
    EXPECT_EQ(CurrentFileName, dir / "big.bmp");
    EXPECT_EQ(Convert(), ExpectedLogo(picture));
}

TEST_F(LoadImage, ShowsASmallPictureTopLeftWithTheBackgroundAround) {
    const QImage picture = NoisyPicture(100, 50);
    EXPECT_EQ(Load(Picture("a.b.bmp", picture)), ""); // the last "." decides
    const auto logo = Convert();
    EXPECT_EQ(logo, ExpectedLogo(picture));
    EXPECT_EQ(logo[100], 0xDB);      // right of the picture
    EXPECT_EQ(logo[50 * 176], 0xDB); // below it
}

TEST_F(LoadImage, RefusalsShowTheirMessageAndKeepThePicture) {
    const QImage picture = NoisyPicture(200, 150);
    ASSERT_EQ(Load(Picture("first.bmp", picture)), "");
    WriteAll(dir / "picture.pcx", {'G', 'I', 'F', '8', '9', 'a'});
    WriteAll(dir / "short.bmp", {'B', 'M', 0, 0, 0});
    WriteAll(dir / "notbmp.bmp", std::vector<unsigned char>(60, 'x'));

    const std::pair<std::string, std::string> cases[] = {
        {dir / "picture.pcx", "Unknown picture file extension (.pcx)"},
        {dir / "noext", "Unknown picture file extension (.)"},
        {dir / "missing.bmp",
         "Cannot open file \"" + dir / "missing.bmp" + "\". " + std::strerror(ENOENT) + "."},
        {dir / "short.bmp", "Stream read error."},
        {dir / "notbmp.bmp", "Bitmap image is not valid."},
    };
    for (const auto& [name, message] : cases) {
        EXPECT_EQ(Load(name).toStdString(), message) << name;
        EXPECT_EQ(CurrentFileName, name); // set by the dialog before the load failed
    }
    // Every failed load left the first picture in the box.
    EXPECT_EQ(Convert(), ExpectedLogo(picture));
}

TEST_F(LoadImage, DismissedDialogLoadsTheCurrentFileName) {
    // Nothing chosen yet: the empty name has no extension.
    EXPECT_EQ(Load(""), "Unknown picture file extension (.)");

    // After a picture was loaded, dismissing reads the same file from disk again.
    const auto name = Picture("again.bmp", NoisyPicture(50, 50));
    ASSERT_EQ(Load(name), "");
    const QImage changed = NoisyPicture(60, 70).mirrored();
    WriteAll(name, Bmp24(changed));
    EXPECT_EQ(Load(""), "");
    EXPECT_EQ(Convert(), ExpectedLogo(changed));

    // After a logo was saved as logo.dat, dismissing tries that name.
    EXPECT_EQ(CurrentFileName, dir / "logo.dat");
    EXPECT_EQ(Load(""), "Unknown picture file extension (.dat)");
}

TEST_F(LoadImage, EmptyBitmapShowsOnlyTheBackground) {
    ASSERT_EQ(Load(Picture("first.bmp", NoisyPicture(30, 30))), "");
    WriteAll(dir / "empty.bmp", {});
    EXPECT_EQ(Load(dir / "empty.bmp"), "");
    EXPECT_EQ(Convert(), ExpectedLogo(QImage()));
}

TEST_F(LoadImage, JpegLoadsByEitherExtensionInAnyCaseAndConvertsItsDecodedPixels) {
    const auto name = dir / "PHOTO.JPG";
    ASSERT_TRUE(NoisyPicture(300, 200).save(QString::fromStdString(name), "JPG", 90));
    EXPECT_EQ(Load(name), "");
    TJPEGImage reference;
    TFileStream stream(name);
    reference.LoadFromStream(stream);
    reference.Decode();
    const auto logo = Convert();
    EXPECT_EQ(logo, ExpectedLogo(ToQImage(reference.Shown())));

    std::filesystem::copy_file(name, dir / "photo.jpeg");
    EXPECT_EQ(Load(dir / "photo.jpeg"), "");
    EXPECT_EQ(Convert(), logo);
}

TEST_F(LoadImage, JpegRefusalsAndTheEmptyJpeg) {
    const QImage picture = NoisyPicture(90, 90);
    ASSERT_EQ(Load(Picture("first.bmp", picture)), "");
    // A bitmap named like a JPEG has no start-of-image marker: refused at load, picture kept.
    std::filesystem::copy_file(dir / "first.bmp", dir / "photo.jpg");
    EXPECT_EQ(Load(dir / "photo.jpg"), "JPEG error #53.");
    EXPECT_EQ(Convert(), ExpectedLogo(picture));

    // A zero-byte JPEG loads and replaces the picture; its first paint says the input is empty,
    // once, and the box shows only the background from then on.
    WriteAll(dir / "empty.jpg", {});
    EXPECT_EQ(Load(dir / "empty.jpg"), "JPEG error #42.");
    QString again;
    {
        ModalWatch<QMessageBox> box([&](QMessageBox* b) {
            again = b->text();
            b->accept();
        });
        form->Image1->repaint();
        QTest::qWait(50);
    }
    EXPECT_EQ(again, "");
    EXPECT_EQ(Convert(), ExpectedLogo(QImage()));
}

// Runs at the design resolution, and again (from CMake) at 144 dpi and at two device pixels per pixel.
TEST_F(LoadImage, ControlsFollowTheFontAtOtherResolutionsAndTheBoxStillConverts) {
    const double dpi = form->screen()->logicalDotsPerInchY();
    QRect expected(8, 0, 176, 132);
    if (std::lround(dpi) != 96) {
        EXPECT_EQ(form->font().pixelSize(), std::lround(11 * dpi / 96));
        const int textHeight = QFontMetrics(form->font()).height();
        auto scale = [&](int v) { return static_cast<int>(std::lround(double(v) * textHeight / 13)); };
        expected = QRect(QPoint(scale(8), scale(0)), QPoint(scale(8 + 176) - 1, scale(132) - 1));
    }
    EXPECT_EQ(form->Image1->geometry(), expected);
    // Whatever the scale, the logo is the picture's top-left 176 x 132 pixels, one to one.
    const QImage picture = NoisyPicture(320, 240);
    ASSERT_EQ(Load(Picture("scaled.bmp", picture)), "");
    EXPECT_EQ(Convert(), ExpectedLogo(picture));
}

TEST(PictureExtension, IsTheLastDotsTailInLowerCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/PHOTO.JPG", "jpg"},
        {"photo.jpeg", "jpeg"},
        {"a.b.bmp", "bmp"},
        {"/dir.d/file", ""},
        {"noext", ""},
        {"", ""},
        {"trailing.", ""},
        {"/x/.hidden", "hidden"},
    };
    for (auto [name, ext] : cases)
        EXPECT_EQ(PictureExtension(name), ext) << name;
}

namespace {

// Drags `data` over the picture box as the desktop does: to the nearest widget under the pointer
// that takes drops, offering `actions` (a file manager offers all three). Drops it when the drag
// was accepted; returns whether it was, and sets `taken` to the action the drop took.
bool DragAndDrop(TForm1& form, const QMimeData& data,
                 Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction,
                 Qt::DropAction* taken = nullptr) {
    const QPoint at = form.Image1->geometry().center();
    QWidget* target = form.Client()->childAt(at);
    while (target && !target->acceptDrops())
        target = target->parentWidget();
    if (!target)
        return false;
    const QPointF pos = form.Client()->mapTo(target, at);
    QDragEnterEvent enter(pos.toPoint(), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(pos, actions, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(target, &drop);
    if (taken)
        *taken = drop.dropAction();
    return drop.isAccepted();
}

} // namespace

TEST_F(LoadImage, ADroppedFileLoadsAsIfConfirmedInTheOpenDialog) {
    const QImage picture = NoisyPicture(150, 100);
    const auto name = Picture("dropped.bmp", picture);
    QString error;
    {
        ModalWatch<QMessageBox> box([&](QMessageBox* b) {
            error = b->text();
            b->accept();
        });
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(name))});
        // Never a move: the file manager would delete the user's file.
        EXPECT_FALSE(DragAndDrop(*form, data, Qt::MoveAction));
        Qt::DropAction taken = Qt::IgnoreAction;
        ASSERT_TRUE(DragAndDrop(*form, data, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &taken));
        EXPECT_EQ(taken, Qt::CopyAction);
        QTest::qWait(100); // the load runs once the drop has ended
    }
    EXPECT_EQ(error, "");
    EXPECT_EQ(CurrentFileName, name);
    EXPECT_EQ(form->OpenDialog1->FileName(), name);
    EXPECT_EQ(Convert(), ExpectedLogo(picture));

    // The open dialog offers it next time, and confirming what it offers reads that file.
    QString offered;
    {
        ModalWatch<QMessageBox> box([&](QMessageBox* b) {
            error = b->text();
            b->accept();
        });
        ModalWatch<QFileDialog> dialog([&](QFileDialog* d) {
            offered = d->selectedFiles().value(0);
            QMetaObject::invokeMethod(d, "accept");
        });
        WriteAll(name, Bmp24(picture.mirrored()));
        QTest::mouseClick(form->Button1, Qt::LeftButton);
    }
    EXPECT_EQ(error, "");
    EXPECT_EQ(offered.toStdString(), name);
    EXPECT_EQ(Convert(), ExpectedLogo(picture.mirrored()));
}

TEST_F(LoadImage, ARefusedDropShowsItsMessageAndKeepsThePicture) {
    const QImage picture = NoisyPicture(60, 40);
    ASSERT_EQ(Load(Picture("first.bmp", picture)), "");
    WriteAll(dir / "picture.pcx", {'G', 'I', 'F'});
    QString error;
    {
        ModalWatch<QMessageBox> box([&](QMessageBox* b) {
            error = b->text();
            b->accept();
        });
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir / "picture.pcx"))});
        ASSERT_TRUE(DragAndDrop(*form, data));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !error.isEmpty(); }, 3000));
    }
    EXPECT_EQ(error, "Unknown picture file extension (.pcx)");
    EXPECT_EQ(CurrentFileName, dir / "picture.pcx");
    EXPECT_EQ(Convert(), ExpectedLogo(picture));
}

TEST_F(LoadImage, DragsOfAnythingButOneLocalFileAreRefused) {
    const auto a = Picture("a.bmp", NoisyPicture(20, 20));
    const auto b = Picture("b.bmp", NoisyPicture(30, 30));
    const QUrl fileA = QUrl::fromLocalFile(QString::fromStdString(a));
    const QUrl fileB = QUrl::fromLocalFile(QString::fromStdString(b));
    QMimeData text;
    text.setText(QString::fromStdString(a));
    QMimeData twoFiles;
    twoFiles.setUrls({fileA, fileB});
    QMimeData remote;
    remote.setUrls({QUrl("https://example.org/a.bmp")});
    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.Path().string()))});
    QMimeData nothing;
    const std::pair<const char*, const QMimeData*> cases[] = {{"text", &text},
                                                              {"two files", &twoFiles},
                                                              {"remote", &remote},
                                                              {"folder", &folder},
                                                              {"empty", &nothing}};
    for (const auto& [what, data] : cases) {
        bool boxShown = false;
        ModalWatch<QMessageBox> box([&](QMessageBox* m) {
            boxShown = true;
            m->accept();
        });
        EXPECT_FALSE(DragAndDrop(*form, *data)) << what;
        QTest::qWait(50);
        EXPECT_FALSE(boxShown) << what;
    }
    EXPECT_EQ(CurrentFileName, "");
    EXPECT_EQ(form->OpenDialog1->FileName(), "");
    EXPECT_EQ(Convert(), ExpectedLogo(QImage()));
}

TEST_F(LoadImage, OpenPictureFileIsAConfirmedOpenDialog) {
    // What a picture named on the command line does.
    const QImage picture = NoisyPicture(176, 132);
    const auto name = Picture("given.bmp", picture);
    OpenPictureFile(*form->OpenDialog1, *form->Image1, name);
    EXPECT_EQ(CurrentFileName, name);
    EXPECT_EQ(form->OpenDialog1->FileName(), name);
    EXPECT_EQ(form->OpenDialog1->FilterIndex(), 1);
    EXPECT_EQ(Convert(), ExpectedLogo(picture));
    // A refusal raises its message for the standard error box; the name is taken all the same.
    try {
        OpenPictureFile(*form->OpenDialog1, *form->Image1, dir / "missing.bmp");
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"" + dir / "missing.bmp" + "\". " + std::strerror(ENOENT));
    }
    EXPECT_EQ(CurrentFileName, dir / "missing.bmp");
    EXPECT_EQ(Convert(), ExpectedLogo(picture));
}
