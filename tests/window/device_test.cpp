// The device the window makes logos for: the Device submenu, the box, preview and form that follow its
// size, and Convert and Save writing what the pipeline writes for it.
#include "bmp_writer.h"
#include "conversion.h"
#include "device_profiles.h"
#include "exceptions.h"
#include "form_fixture.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <gtest/gtest.h>

#include <set>

namespace {

// A smooth photo-like picture: gradients in every channel, so that a dither has something to do.
QImage Gradient(int w, int h) {
    // Both sides must be at least 2, since the divisors are w - 1 and h - 1. At 128 x 64, red runs
    // from 0 in the first column to 127 * 255 / 127 = 255 in the last, green does the same down
    // the rows, and blue reaches 255 at the bottom right corner, where x + y is 190.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / (w - 1), y * 255 / (h - 1), (x + y) * 255 / (w + h - 2)));
    return image;
}

QRgb ToQRgb(std::uint32_t colour) {
    // The program's colours carry red in the low byte, QRgb carries it in bits 16 to 23. So
    // 0x0000FF, pure red, becomes 0xFFFF0000, with qRgb setting the alpha byte.
    return qRgb(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

// Works the window as a user does, by clicks, the box's menu and the real dialogs, and gets the
// expected bytes and colours by calling the conversion and device functions directly. Each test
// starts with a fresh form, so a device chosen in one does not carry over to the next.
class DeviceChoice : public FormFixture {
protected:
    void Load(const std::string& name) {
        // The watch has to exist before the click, because the click is what opens the dialog it
        // fills in.
        ModalWatch<QFileDialog> dialog(
            [&](QFileDialog* d) { TypeFileNameAndConfirm(d, QString::fromStdString(name)); });
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    std::vector<unsigned char> Convert() {
        // Every call saves under the same name in the test's directory, so the bytes are read back
        // at once, before a later call replaces them.
        const auto name = dir / "logo.dat";
        ConvertAndSaveAs(name);
        return ReadAll(name);
    }
    QMenu* RightClick() {
        const QPoint at(20, 20);
        // The event carries the point twice, in the box's own coordinates and on the screen; the
        // second is derived from the first so that they agree.
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, form->Image1->mapToGlobal(at));
        QApplication::sendEvent(form->Image1, &request);
        // A menu that does not show within two seconds is not reported here: the cast below then
        // gives null, as it does for a popup that is no QMenu. The menu is handed over open, and
        // the caller closes it.
        [[maybe_unused]] const bool shown =
            QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    static QAction* Item(QMenu* menu, const QString& caption) {
        for (QAction* action : menu->actions())
            if (action->text() == caption)
                return action;
        // ADD_FAILURE rather than an ASSERT, which cannot be used in a function that returns a
        // value. The test is marked failed and goes on, so callers get null to check.
        ADD_FAILURE() << "no item " << caption.toStdString();
        return nullptr;
    }
    // Triggers an item of a submenu of the box's menu; the menu closes.
    void Choose(const QString& submenu, const QString& caption) {
        QMenu* menu = RightClick();
        // A failed ASSERT here leaves Choose only; the calling test carries on with its next line.
        ASSERT_NE(menu, nullptr);
        QAction* sub = Item(menu, submenu);
        ASSERT_NE(sub, nullptr);
        QAction* item = Item(sub->menu(), caption);
        ASSERT_NE(item, nullptr);
        // Triggering the action from code does not close the popup as a click would, hence the
        // close after it. A dialog that the item opens is answered by a watch the caller has
        // already set up, as in ChooseProfile.
        item->trigger();
        menu->close();
        QCoreApplication::processEvents();
    }
    // The Device submenu's captions, and which one is checked.
    std::pair<QStringList, QString> DeviceItems() {
        QMenu* menu = RightClick();
        QStringList captions;
        QString checked;
        for (QAction* action : Item(menu, "Device")->menu()->actions()) {
            // Separators are written as "-" so that their place in the list is compared too.
            captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
            if (action->isChecked())
                checked = action->text();
        }
        menu->close();
        return {captions, checked};
    }
    // Chooses Other… and confirms `file` in its dialog; the error box's text, empty when none showed.
    QString ChooseProfile(const std::string& file) {
        QString error;
        // Both watches stand before the item is chosen: the file dialog comes first, and a refused
        // profile raises the message box after it, still within Choose. For an accepted profile
        // the box watch never runs and the text stays empty.
        ModalWatch<QMessageBox> box([&](QMessageBox* b) {
            error = b->text();
            b->accept();
        });
        ModalWatch<QFileDialog> dialog(
            [&](QFileDialog* d) { TypeFileNameAndConfirm(d, QString::fromStdString(file)); });
        Choose("Device", "Other…");
        EXPECT_TRUE(dialog.Fired());
        return error;
    }
    // What the client area shows, read the way the conversion reads it.
    QImage ClientShown() {
        TForm::Canvas canvas(*form);
        // The image has one pixel for each client pixel, so tests look things up by client
        // coordinates, such as (8, 338) for the preview's corner with a 240 x 320 device.
        QImage image(form->Client()->size(), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, canvas.Pixel(QPoint(x, y)));
        return image;
    }
    // The file the pipeline writes for `picture` with the window's choices.
    static std::vector<unsigned char> PipelineLogo(const std::string& picture, const TDevice& device,
                                                   TColourReduction colours,
                                                   TPlacement placement = TPlacement::ActualSize) {
        TConversion c;
        c.device = device;
        c.colours = colours;
        c.placement = placement;
        ConvertPictureFile(picture, c);
        // LogoBuffer is shared by the whole program, so the bytes are copied out; a later
        // conversion cannot change a result already returned.
        return {LogoBuffer.begin(), LogoBuffer.end()};
    }
    // The colours the device shows for the logo file `logo`, one per pixel.
    static std::vector<std::uint32_t> ShownColours(const TDevice& device,
                                                   const std::vector<unsigned char>& logo) {
        // The vector gets its full size first, one code for each pixel, as UnpackDeviceCodes fills
        // what it is given. For 128 x 64 at one bit each, 1024 file bytes become 8192 codes.
        std::vector<DeviceCode> codes(static_cast<std::size_t>(device.PixelCount()));
        UnpackDeviceCodes(device, logo, codes);
        std::vector<std::uint32_t> colours;
        for (const DeviceCode code : codes)
            colours.push_back(DeviceCodeColour(device, code));
        return colours;
    }
    // Checks that `image` shows `colours` (device.width x device.height) with its corner at `at`.
    static void ExpectShows(const QImage& image, QPoint at, const TDevice& device,
                            const std::vector<std::uint32_t>& colours) {
        // Colours are in rows from the top: on a device 240 wide, pixel (3, 2) is entry 2 * 240 +
        // 3 = 483. The masks drop the alpha byte. ASSERT stops at the first wrong pixel instead of
        // reporting thousands, but it ends only this helper, not the test.
        for (int y = 0; y < device.height; ++y)
            for (int x = 0; x < device.width; ++x)
                ASSERT_EQ(image.pixel(at + QPoint(x, y)) & 0xFFFFFF,
                          ToQRgb(colours[static_cast<std::size_t>(y * device.width + x)]) & 0xFFFFFF)
                    << x << "," << y;
    }
};

} // namespace

TEST_F(DeviceChoice, OffersTheBuiltInDevicesInOrderWithTheDefaultChecked) {
    QStringList expected;
    for (const TDevice& device : BuiltInDevices())
        expected << QString::fromStdString(device.name);
    expected << "-"
             << "Other…";
    EXPECT_EQ(DeviceItems(), std::pair(expected, QStringLiteral("ovrix")));
    // The list above is built from the same table the menu uses, so the first name is also checked
    // against a literal.
    EXPECT_EQ(expected.front(), "ovrix");
    EXPECT_TRUE(form->Device().IsDefault());
    EXPECT_EQ(form->DeviceDialog1->Dialog().nameFilters(),
              QStringList({"Device profiles (*.toml)", "All files (*)"}));
}

TEST_F(DeviceChoice, ABuiltInDeviceTakesTheBoxAndConvertsAsThePipelineDoes) {
    const auto name = dir / "photo.bmp";
    WriteAll(name, Bmp24(NoisyPicture(400, 500)));
    Load(name); // read for the default box first: choosing the device reads it again
    const QSize client = form->Client()->minimumSize();

    Choose("Device", "ili9341-240x320");
    const TDevice device = FindDevice("ili9341-240x320");
    EXPECT_EQ(DeviceItems().second, "ili9341-240x320");
    EXPECT_EQ(form->windowTitle(), "Ovrix-logo-Converter — ili9341-240x320");
    EXPECT_EQ(form->Image1->geometry(), QRect(8, 0, 240, 320));
    // The buttons below the preview's room (320 rows from 338), the form grown to hold them.
    EXPECT_EQ(form->Button1->geometry(), QRect(8, 672, 73, 25));
    // The preview starts 18 rows below the box (320 + 18 = 338) and the buttons 14 below the
    // preview: 338 + 320 + 14 = 672. The default device keeps the same gaps: 132 + 18 + 132 + 14 =
    // 296.
    EXPECT_EQ(form->Button2->geometry(), QRect(96, 672, 91, 25));
    // 8 + 240 across, and 672 + 25 down to the buttons' lower edge.
    EXPECT_EQ(form->Client()->minimumSize(), QSize(248, 697));
    EXPECT_GT(form->Client()->minimumSize().height(), client.height());

    std::set<std::vector<unsigned char>> logos;
    for (const TColourReduction how : {TColourReduction::Truncate, TColourReduction::Dither}) {
        SCOPED_TRACE(std::string(ColourReductionName(how)));
        Choose("Colours", how == TColourReduction::Dither ? "Dither" : "Truncate");
        const auto logo = Convert();
        EXPECT_EQ(logo.size(), device.FileSize());
        EXPECT_EQ(logo, PipelineLogo(name, device, how));
        logos.insert(logo);
        // The preview shows the device's colours of the logo, below the box.
        ExpectShows(ClientShown(), QPoint(8, 338), device, ShownColours(device, logo));
        // Show Device Colours shows them in the box.
        form->Framing1->ShowDeviceColours1->trigger();
        QImage box(240, 320, QImage::Format_RGB32);
        form->Image1->render(&box);
        ExpectShows(box, QPoint(0, 0), device, ShownColours(device, logo));
        // Switches the view off again, so that the second round starts as the first did.
        form->Framing1->ShowDeviceColours1->trigger();
    }
    // If the window and the pipeline both ignored the reduction, every comparison above would
    // still hold; two different logos rule that out.
    EXPECT_EQ(logos.size(), 2u);

    // Fit places the picture in the device's box; Copy as Command names the device.
    Choose("Colours", "Truncate");
    // Fit in Box sits in the menu itself, not in a submenu, so Choose cannot reach it.
    QMenu* menu = RightClick();
    ASSERT_NE(menu, nullptr);
    Item(menu, "Fit in Box")->trigger();
    menu->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(Convert(), PipelineLogo(name, device, TColourReduction::Truncate, TPlacement::Fit));
    const std::vector<std::string> words = form->ConvertArguments();
    // Guards the iterators below, which take the third and fourth words.
    ASSERT_GE(words.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(words.begin() + 2, words.begin() + 4),
              std::vector<std::string>({"--device", "ili9341-240x320"}));
}

TEST_F(DeviceChoice, AOneBitDevicePreviewsInBlackAndWhite) {
    const auto name = dir / "photo.bmp";
    WriteAll(name, Bmp24(Gradient(128, 64)));
    // Here the device is chosen before any picture is loaded, the other order from the test above.
    Choose("Device", "ssd1306-128x64");
    Load(name);
    Choose("Colours", "Dither");
    const TDevice device = FindDevice("ssd1306-128x64");
    EXPECT_EQ(form->Image1->geometry(), QRect(8, 0, 128, 64));
    EXPECT_EQ(form->Button1->geometry(), QRect(8, 160, 73, 25));

    const auto logo = Convert();
    // 128 * 64 pixels at eight to a byte.
    EXPECT_EQ(logo.size(), 1024u);
    EXPECT_EQ(logo, PipelineLogo(name, device, TColourReduction::Dither));
    const QImage shown = ClientShown();
    std::set<QRgb> colours;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            colours.insert(shown.pixel(8 + x, 82 + y) & 0xFFFFFF);
    // Both colours have to occur: a preview all black or all white fails as well as one with
    // greys.
    EXPECT_EQ(colours, std::set<QRgb>({0x000000, 0xFFFFFF}));
    ExpectShows(shown, QPoint(8, 82), device, ShownColours(device, logo));
    // Nothing painted between the box and the preview, nor below it.
    EXPECT_EQ(shown.pixel(8, 81), ClBtnFace);
    // The preview covers rows 82 to 145 (64 + 18, then 64 rows), so 146 is the first row below it.
    EXPECT_EQ(shown.pixel(8, 146), ClBtnFace);
}

TEST_F(DeviceChoice, OtherReadsAProfileAndARefusedOneLeavesTheDevice) {
    const auto bad = dir / "bad.toml";
    // The zero width stands on the second line, which is the line number looked for in the message
    // below.
    const std::string badText = "name = \"panel\"\nwidth = 0\nheight = 40\npixel = \"rgb332\"\n";
    WriteAll(bad, std::vector<unsigned char>(badText.begin(), badText.end()));
    std::string expected;
    try {
        ReadDeviceProfile(bad);
    } catch (const EDeviceProfile& e) {
        expected = ErrorBoxText(e.what()); // the error box's own rule: a full stop
    }
    // Also catches a reader that accepts the profile: nothing is thrown then, and expected stays
    // empty.
    ASSERT_NE(expected.find("bad.toml:2:"), std::string::npos) << expected;
    EXPECT_EQ(ChooseProfile(bad).toStdString(), expected);
    EXPECT_TRUE(form->Device().IsDefault());
    EXPECT_EQ(form->Image1->geometry(), QRect(8, 0, 176, 132));
    EXPECT_EQ(form->windowTitle(), "Ovrix-logo-Converter");
    EXPECT_EQ(DeviceItems().second, "ovrix");

    const auto good = dir / "panel.toml";
    const std::string goodText =
        "name = \"panel\"\nwidth = 100\nheight = 40\npixel = \"rgb565\"\nbyte_order = \"little\"\n";
    WriteAll(good, std::vector<unsigned char>(goodText.begin(), goodText.end()));
    EXPECT_EQ(ChooseProfile(good), "");
    EXPECT_EQ(form->Image1->geometry(), QRect(8, 0, 100, 40));
    EXPECT_EQ(form->windowTitle(), "Ovrix-logo-Converter — panel");
    // A device from a file has no item of its own, so Other… carries the check mark.
    EXPECT_EQ(DeviceItems().second, "Other…");
    const auto name = dir / "photo.bmp";
    WriteAll(name, Bmp24(NoisyPicture(150, 90)));
    Load(name);
    EXPECT_EQ(Convert(), PipelineLogo(name, ReadDeviceProfile(good), TColourReduction::Truncate));
    const std::vector<std::string> words = form->ConvertArguments();
    // The command gives the profile's path, not the name "panel" written inside it.
    EXPECT_EQ(std::vector<std::string>(words.begin() + 2, words.begin() + 4),
              std::vector<std::string>({"--device", good}));

    // A refusal now keeps this device too.
    EXPECT_EQ(ChooseProfile(bad).toStdString(), expected);
    EXPECT_EQ(form->Image1->geometry(), QRect(8, 0, 100, 40));
    EXPECT_EQ(DeviceItems().second, "Other…");
}

TEST_F(DeviceChoice, BackToTheDefaultDeviceTheFormIsAsDesigned) {
    const QSize size = form->size();
    const QRect frame = form->frameGeometry();
    const auto name = dir / "photo.bmp";
    WriteAll(name, Bmp24(NoisyPicture(300, 200)));
    Load(name);
    const auto before = Convert();
    // Narrower than the default box but taller, 128 x 160 against 176 x 132, so going back has to
    // undo a change in both directions.
    Choose("Device", "st7735-128x160");
    EXPECT_EQ(form->Image1->geometry(), QRect(8, 0, 128, 160));
    Choose("Device", "ovrix");
    EXPECT_EQ(form->windowTitle(), "Ovrix-logo-Converter");
    EXPECT_EQ(form->Image1->geometry(), QRect(8, 0, 176, 132));
    EXPECT_EQ(form->Button1->geometry(), QRect(8, 296, 73, 25));
    EXPECT_EQ(form->Button2->geometry(), QRect(96, 296, 91, 25));
    EXPECT_EQ(form->size(), size);
    EXPECT_EQ(form->frameGeometry(), frame);
    // The picture was loaded only once; after two changes of device it must still give the same
    // bytes.
    EXPECT_EQ(Convert(), before);
    // 176 x 132 is 23232 pixels at a byte each; the default device's file is 320 bytes longer than
    // that.
    EXPECT_EQ(before.size(), 23552u);
    const std::vector<std::string> words = form->ConvertArguments();
    // The default device is left out of the command rather than named.
    EXPECT_EQ(std::find(words.begin(), words.end(), "--device"), words.end());
}
