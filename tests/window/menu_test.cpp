// The image box's context menu: placement and dithering, driven as a user would.
#include "area_reference.h"
#include "bmp_writer.h"
#include "form_fixture.h"

#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QTransform>
#include <gtest/gtest.h>

#include <array>
#include <set>

namespace {

// The vector is sized for the whole file before the copy, so the pixel bytes fill its first
// LogoPixelCount places and whatever follows stays zero. Comparing with a saved file therefore
// checks its length and its tail as well as its pixels.
std::vector<unsigned char> Logo(const std::array<std::uint8_t, LogoPixelCount>& pixels) {
    std::vector<unsigned char> bytes(LogoFileSize, 0);
    std::copy(pixels.begin(), pixels.end(), bytes.begin());
    return bytes;
}

// Walks the box row by row: index i is column i % LogoWidth of row i / LogoWidth, so with a width
// of 176, index 180 is column 4 of row 1. The image must be at least as large as the logo.
std::array<ColorValue, LogoPixelCount> Colours(const QImage& box) {
    std::array<ColorValue, LogoPixelCount> colours{};
    for (int i = 0; i < LogoPixelCount; ++i) {
        const QRgb rgb = box.pixel(i % LogoWidth, i / LogoWidth);
        // A ColorValue holds red in its lowest byte, while a QRgb holds blue there, so the
        // channels have to change places: QRgb 0xFF102030 becomes 0x302010.
        colours[i] = qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16);
    }
    return colours;
}

// The logo of `box` (176 x 132), truncated or dithered; dithering keeps what the picture does not
// cover (outside `covered`) flat.
std::vector<unsigned char> ExpectedLogo(const QImage& box, bool dither, LogoRect covered = WholeLogo) {
    const auto colours = Colours(box);
    std::array<std::uint8_t, LogoPixelCount> packed{};
    // Only the dithering looks at `covered`. Truncation packs one pixel at a time without regard
    // to its neighbours, so the rectangle makes no difference there.
    if (dither)
        DitherColours(colours, packed, covered);
    else
        std::transform(colours.begin(), colours.end(), packed.begin(), PackColor332);
    return Logo(packed);
}

// Tests get a menu from RightClick or MenuKey, then either hand it to Choose, which clicks an item
// and waits for the menu to go, or close it themselves. A menu left open would be picked up by the
// next OpenMenu, which takes whatever popup is active.
class ContextMenu : public FormFixture {
protected:
    void Load(const std::string& name) {
        // The watch is set up before the click, so that its handler is already waiting when the
        // dialog appears.
        ModalWatch<QFileDialog> dialog(
            [&](QFileDialog* d) { TypeFileNameAndConfirm(d, QString::fromStdString(name)); });
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Repeated calls in one test write the same logo.dat. The bytes are read back at once, so an
    // earlier result stays usable after a later conversion.
    std::vector<unsigned char> Convert() {
        const auto name = dir / "logo.dat";
        ConvertAndSaveAs(name);
        return ReadAll(name);
    }
    // The menu that is open now, if any.
    static QMenu* OpenMenu() {
        // The result of the wait is dropped on purpose. After two seconds without a popup
        // activePopupWidget() is null, the cast passes the null on, and the caller has to check
        // for it. A popup that is not a QMenu gives null too.
        [[maybe_unused]] const bool shown =
            QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    // A right click: the button goes down on the box, and the window system asks for its menu.
    QMenu* RightClick() {
        const QPoint at(60, 40);
        QTest::mousePress(form->Image1, Qt::RightButton, {}, at);
        // The press sent by QTest is a mouse event and nothing more, so the menu request that the
        // window system would add is sent by hand, at the same point and between press and
        // release.
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, form->Image1->mapToGlobal(at));
        QApplication::sendEvent(form->Image1, &request);
        QTest::mouseRelease(form->Image1, Qt::RightButton, {}, at);
        return OpenMenu();
    }
    // The keyboard's menu key, with a button focused as at start.
    QMenu* MenuKey() {
        form->activateWindow();
        // Without an active window there is no focus widget to receive the key. The wait lets the
        // activation take effect first; if it does not, the key goes to the form itself.
        EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == form.get(); }, 2000));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(), Qt::Key_Menu);
        return OpenMenu();
    }
    // Compares the whole caption and searches only the given menu's own actions, so an item of a
    // submenu has to be looked up in that submenu. `menu` must not be null. A missing item is
    // recorded as a failure but does not stop the test, hence the null result.
    static QAction* Item(QMenu* menu, const QString& caption) {
        for (QAction* action : menu->actions())
            if (action->text() == caption)
                return action;
        ADD_FAILURE() << "no item " << caption.toStdString();
        return nullptr;
    }
    // Clicks the item as a user does; the menu closes.
    static void Choose(QMenu* menu, const QString& caption) {
        // A failed ASSERT leaves this helper only. The calling test is marked as failed but runs
        // on.
        ASSERT_NE(menu, nullptr);
        QAction* item = Item(menu, caption);
        ASSERT_NE(item, nullptr);
        // Clicking the middle of the item's rectangle sends the choice through the menu's own
        // mouse handling, which trigger() would skip.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        // The next OpenMenu takes any active popup, so this menu has to be gone before another is
        // asked for.
        EXPECT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }, 2000));
        QCoreApplication::processEvents();
    }
    // What the box shows, as the conversion reads it.
    QImage Shown() {
        // QImage's == compares the format as well as the pixels, so the format here has to be the
        // one the reference images have.
        QImage image(176, 132, QImage::Format_RGB32);
        form->Image1->render(&image);
        return image;
    }
};

// Larger than the box both ways, so actual size shows just a part of it. It also has the box's 4:3
// shape: 176/640 and 132/480 are both 0.275, so fitting it leaves no border.
const QImage Photo = NoisyPicture(640, 480);

// Gives ReferenceBox the picture as a function of its coordinates. They arrive as 64-bit numbers
// and are narrowed because QImage::pixel takes int.
QImage ReferenceOf(const QImage& picture, TPlacement placement) {
    return ReferenceBox(
        picture.width(), picture.height(),
        [&](std::int64_t x, std::int64_t y) { return picture.pixel(int(x), int(y)); }, placement);
}

} // namespace

TEST_F(ContextMenu, OffersThePlacementsAndDitheringWithActualSizeAtStart) {
    QMenu* menu = RightClick();
    ASSERT_NE(menu, nullptr);
    // Separators are left out, so the list fixes the captions and their order but not the
    // grouping. A submenu counts by its own caption alone.
    QStringList captions;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            captions << action->text();
    EXPECT_EQ(captions,
              QStringList({"Paste", "Actual Size", "Fit in Box", "Fill Box", "Follow Photo Orientation",
                           "Dither Colours", "Colours", "Device", "Reset Position", "Rotate Right",
                           "Rotate Left", "Flip Horizontal", "Flip Vertical", "Background", "Adjust Colours…",
                           "Show Device Colours", "Copy as Command"}));
    EXPECT_TRUE(Item(menu, "Actual Size")->isChecked());
    EXPECT_FALSE(Item(menu, "Fit in Box")->isChecked());
    EXPECT_FALSE(Item(menu, "Fill Box")->isChecked());
    EXPECT_FALSE(Item(menu, "Dither Colours")->isChecked());
    EXPECT_FALSE(Item(menu, "Follow Photo Orientation")->isChecked());
    menu->close();

    // The default start converts as it always did: the top-left corner, truncated.
    const auto name = dir / "photo.bmp";
    // A 24-bit BMP keeps eight bits for each channel, so the picture in memory can serve as the
    // reference for the one loaded from the file.
    WriteAll(name, Bmp24(Photo));
    Load(name);
    EXPECT_EQ(Convert(), ExpectedLogo(ReferenceOf(Photo, TPlacement::ActualSize), false));
}

TEST_F(ContextMenu, ChangesWhatTheBoxShowsAndWhatIsSaved) {
    const auto name = dir / "photo.bmp";
    WriteAll(name, Bmp24(Photo));
    Load(name);

    Choose(RightClick(), "Fit in Box");
    const QImage fit = ReferenceOf(Photo, TPlacement::Fit);
    // The box is compared before the logo, which tells a wrong placement from a wrong conversion.
    EXPECT_EQ(Shown(), fit);
    EXPECT_EQ(Convert(), ExpectedLogo(fit, false));

    // By the keyboard's menu key; the three placements are exclusive.
    QMenu* menu = MenuKey();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(Item(menu, "Fit in Box")->isChecked());
    Choose(menu, "Fill Box");
    const QImage fill = ReferenceOf(Photo, TPlacement::Fill);
    EXPECT_EQ(Shown(), fill);
    menu = RightClick();
    // The state is read from a newly opened menu, and both other placements have to have lost
    // their check mark.
    EXPECT_TRUE(Item(menu, "Fill Box")->isChecked());
    EXPECT_FALSE(Item(menu, "Fit in Box")->isChecked());
    EXPECT_FALSE(Item(menu, "Actual Size")->isChecked());

    // Dithering changes the logo and its preview, not the box.
    Choose(menu, "Dither Colours");
    EXPECT_EQ(Shown(), fill);
    const auto dithered = Convert();
    EXPECT_EQ(dithered, ExpectedLogo(fill, true));
    // If dithering left this picture as truncation does, the comparison before this one would
    // prove nothing.
    EXPECT_NE(dithered, ExpectedLogo(fill, false));

    // The placement holds for the next picture; the file need not stay as it was.
    const QImage wide = NoisyPicture(500, 90).mirrored(true, false);
    // The same path now holds a 500 x 90 picture, so loading it again has to read the new
    // contents.
    WriteAll(name, Bmp24(wide));
    Load(name);
    // Dithering is still on from the step above. Filling scales by the larger ratio, 132/90, so
    // the picture covers the whole box and the default `covered` is right.
    EXPECT_EQ(Convert(), ExpectedLogo(ReferenceOf(wide, TPlacement::Fill), true));
    // With the file gone, the change of placement below can only work from the picture already
    // loaded.
    std::filesystem::remove(name);
    Choose(RightClick(), "Fit in Box");
    // Here the smaller ratio counts: 176/500 = 0.352 makes the picture about 176 x 32 and leaves
    // most of the box's height as background. Dithering must keep that part flat, so the expected
    // logo needs the rectangle the picture covers.
    const Geometry fitted = ReferenceGeometry(wide.width(), wide.height(), TPlacement::Fit);
    EXPECT_EQ(Convert(), ExpectedLogo(ReferenceOf(wide, TPlacement::Fit), true,
                                      LogoRect{int(fitted.left), int(fitted.top), int(fitted.width),
                                               int(fitted.height)}));

    // Back to actual size and truncation: exactly the plain conversion again.
    Choose(RightClick(), "Actual Size");
    // The item is a toggle: it was switched on earlier in this test, so choosing it again switches
    // dithering off.
    Choose(MenuKey(), "Dither Colours");
    EXPECT_EQ(Convert(), ExpectedLogo(ReferenceOf(wide, TPlacement::ActualSize), false));
}

TEST_F(ContextMenu, ColoursSubmenuChoosesHowTheLogoIsReducedAndFollowsDitherColours) {
    const auto name = dir / "photo.bmp";
    WriteAll(name, Bmp24(Photo));
    Load(name);
    const QImage box = ReferenceOf(Photo, TPlacement::ActualSize);
    const auto colours = Colours(box);
    // Reduces the same colours by the given method, so the expected logos differ in the method and
    // in nothing else.
    auto expected = [&](TColourReduction how) {
        std::array<std::uint8_t, LogoPixelCount> packed{};
        ReduceColours(colours, packed, how);
        return Logo(packed);
    };
    // The submenu's item is triggered, not clicked, so the menu above it stays open and has to be
    // closed by hand.
    auto choose = [&](const QString& caption) {
        QMenu* menu = RightClick();
        ASSERT_NE(menu, nullptr);
        QAction* submenu = Item(menu, "Colours");
        ASSERT_NE(submenu, nullptr);
        QAction* item = Item(submenu->menu(), caption);
        ASSERT_NE(item, nullptr);
        item->trigger();
        menu->close();
        QCoreApplication::processEvents();
    };
    // Reads both marks from one opening of the menu: first whether `caption` is checked in the
    // Colours submenu, then whether Dither Colours is. After Nearest the pair is (true, false),
    // after Dither (true, true).
    auto checked = [&](const QString& caption) {
        QMenu* menu = RightClick();
        const bool on = Item(Item(menu, "Colours")->menu(), caption)->isChecked();
        const bool dither = Item(menu, "Dither Colours")->isChecked();
        menu->close();
        return std::pair{on, dither};
    };
    EXPECT_EQ(checked("Truncate"), std::pair(true, false));
    // Truncate is the starting state, so it comes last: that makes choosing it a real change, and
    // the toggle checks after the loop begin from it.
    const std::pair<QString, TColourReduction> choices[] = {{"Nearest", TColourReduction::Nearest},
                                                            {"Dither", TColourReduction::Dither},
                                                            {"Ordered Dither", TColourReduction::Ordered},
                                                            {"Truncate", TColourReduction::Truncate}};
    // A set keeps equal logos once. Four entries at the end mean that no two methods gave the same
    // bytes.
    std::set<std::vector<unsigned char>> logos;
    for (const auto& [caption, how] : choices) {
        SCOPED_TRACE(caption.toStdString());
        choose(caption);
        EXPECT_EQ(checked(caption), std::pair(true, how == TColourReduction::Dither));
        const auto logo = Convert();
        EXPECT_EQ(logo, expected(how));
        logos.insert(logo);
        // Show Device Colours shows those very bytes.
        form->Framing1->ShowDeviceColours1->trigger();
        const QImage shown = Shown();
        // Every 13th pixel is enough. As 13 and 176 share no factor, the samples shift from row to
        // row and do not stay in the same columns. The mask drops the alpha byte, which is not
        // part of the comparison.
        for (int i = 0; i < LogoPixelCount; i += 13)
            ASSERT_EQ(shown.pixel(i % LogoWidth, i / LogoWidth) & 0xFFFFFF,
                      QColor::fromRgb(qRgb(int(DeviceColor332(logo[i]) & 0xFF),
                                           int((DeviceColor332(logo[i]) >> 8) & 0xFF),
                                           int(DeviceColor332(logo[i]) >> 16)))
                              .rgb() &
                          0xFFFFFF)
                << i;
        // Toggles the view back, so that the next round starts from the ordinary one.
        form->Framing1->ShowDeviceColours1->trigger();
    }
    EXPECT_EQ(logos.size(), 4u);
    // The check item picks Dither, and unchecked goes back to Truncate.
    Choose(RightClick(), "Dither Colours");
    EXPECT_EQ(checked("Dither"), std::pair(true, true));
    Choose(RightClick(), "Dither Colours");
    EXPECT_EQ(checked("Truncate"), std::pair(true, false));
}

namespace {

// With y growing downwards, a rotation by +90 degrees is clockwise: 300 x 200 becomes 200 x 300
// and the top-left pixel ends up at the top right.
QImage TurnedRight(const QImage& picture) {
    return picture.transformed(QTransform().rotate(90)).convertToFormat(QImage::Format_RGB32);
}

// `offset` has no default, which keeps calls with two arguments on the overload above.
QImage ReferenceOf(const QImage& picture, TPlacement placement, QPoint offset, QRgb background = ClBtnFace) {
    return ReferenceBox(
        picture.width(), picture.height(),
        [&](std::int64_t x, std::int64_t y) { return picture.pixel(int(x), int(y)); }, placement, offset,
        background);
}

} // namespace

TEST_F(ContextMenu, TurnsMovesAndShowsTheDeviceColoursOfWhatItSaves) {
    const auto name = dir / "photo.bmp";
    const QImage photo = NoisyPicture(300, 200);
    WriteAll(name, Bmp24(photo));
    Load(name);

    // Turned a quarter clockwise, then moved by the keyboard and by a drag.
    Choose(RightClick(), "Rotate Right");
    const QImage turned = TurnedRight(photo);
    EXPECT_EQ(Shown(), ReferenceOf(turned, TPlacement::ActualSize, QPoint(0, 0)));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == form.get(); }, 2000));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(), Qt::Key_Right,
                    Qt::AltModifier);
    // Alt with an arrow moves by one pixel, and Shift makes it ten: one to the right and ten down
    // give (1, 10).
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(), Qt::Key_Down,
                    Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(form->Image1->Framing().offset, TPoint({1, 10}));
    EXPECT_EQ(Shown(), ReferenceOf(turned, TPlacement::ActualSize, QPoint(1, 10)));
    QTest::mousePress(form->Image1, Qt::LeftButton, {}, QPoint(50, 50));
    // The event is built by hand to look like a drag: no button changes with the move, but the
    // left one is reported as held. From (50, 50) to (80, 45) is +30, -5, which takes the offset
    // from (1, 10) to (31, 5).
    QMouseEvent move(QEvent::MouseMove, QPointF(80, 45), form->Image1->mapToGlobal(QPointF(80, 45)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->Image1, &move);
    QTest::mouseRelease(form->Image1, Qt::LeftButton, {}, QPoint(80, 45));
    QCoreApplication::processEvents();
    const QImage moved = ReferenceOf(turned, TPlacement::ActualSize, QPoint(31, 5));
    EXPECT_EQ(Shown(), moved);
    // Kept for the steps below, where these bytes predict the device view and have to come out
    // again while it is on.
    const auto plain = Convert();
    EXPECT_EQ(plain, ExpectedLogo(moved, false));

    // The device's colours in the box; the same bytes saved.
    Choose(RightClick(), "Show Device Colours");
    const QImage device = Shown();
    for (int i = 0; i < LogoPixelCount; i += 7) {
        // The saved byte is turned back into a colour with red lowest, so the channels are taken
        // apart before qRgb puts them in Qt's order.
        const ColorValue c = DeviceColor332(plain[static_cast<std::size_t>(i)]);
        ASSERT_EQ(device.pixel(i % LogoWidth, i / LogoWidth) & 0xFFFFFF,
                  qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF) & 0xFFFFFF)
            << i;
    }
    // The conversion must not read the device view back in: turning the view on changes the box
    // but not the file.
    EXPECT_EQ(Convert(), plain);
    Choose(RightClick(), "Show Device Colours");
    EXPECT_EQ(Shown(), moved);

    // A black background where a fitted picture leaves the box; Reset Position puts it back.
    QMenu* menu = RightClick();
    ASSERT_NE(menu, nullptr);
    QAction* background = Item(menu, "Background");
    ASSERT_NE(background, nullptr);
    QAction* black = Item(background->menu(), "Black");
    ASSERT_NE(black, nullptr);
    black->trigger();
    menu->close();
    // Reset Position drops the offset of (31, 5) but keeps the turn and the background, as the
    // reference below expects.
    Choose(RightClick(), "Reset Position");
    Choose(RightClick(), "Fit in Box");
    // The turned picture is 200 x 300, so the height decides: 132/300 = 0.44 gives 88 x 132. The
    // other 88 columns show the background, which has to be black.
    const QImage fitted = ReferenceOf(turned, TPlacement::Fit, QPoint(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(Shown(), fitted);
    EXPECT_EQ(Convert(), ExpectedLogo(fitted, false));

    // A new picture starts where the placement puts it, turned as before.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(), Qt::Key_Left,
                    Qt::AltModifier);
    // The key press above moved the picture by one pixel. Loading has to clear that move while the
    // placement, the turn and the background stay.
    Load(name);
    EXPECT_EQ(Shown(), fitted);
}

TEST_F(ContextMenu, CopiesTheConvertCommandThatWritesWhatConvertAndSaveWrites) {
    QMenu* menu = RightClick();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(Item(menu, "Copy as Command")->isEnabled()); // no picture file yet
    menu->close();

    // A name the shell would otherwise split, expand or end early.
    const std::filesystem::path folder = dir.Path() / "Tom's $HOME pictures";
    // Simple quoting is not enough for this name: the apostrophe would end a single-quoted word,
    // and $HOME would be expanded inside double quotes.
    std::filesystem::create_directory(folder);
    const std::string name = (folder / "photo (1) \\ \"new\".bmp").string();
    WriteAll(name, Bmp24(NoisyPicture(300, 200)));
    // Opened without the dialog, because QFileDialog takes quotes in typed text as marks around
    // separate names.
    OpenPictureFile(*form->OpenDialog1, *form->Image1, name);
    QCoreApplication::processEvents();

    Choose(RightClick(), "Fit in Box");
    Choose(RightClick(), "Follow Photo Orientation");
    Choose(RightClick(), "Dither Colours");
    Choose(RightClick(), "Rotate Right");
    Choose(RightClick(), "Flip Horizontal");
    form->Framing1->Move(QPoint(-7, 12));
    // Framing() already holds the menu choices and the move made above. Changing a copy and
    // setting it whole keeps them beside the new values.
    TFraming framing = form->Image1->Framing();
    // Three different channel values, so a command that swapped them would give another logo. The
    // fractions and the negative contrast below test how numbers are written in the same way.
    framing.background = RgbOf(0x12, 0xab, 0x7f);
    framing.brightness = 12.5;
    framing.contrast = -30;
    framing.gamma = 1.3;
    form->Image1->SetFraming(framing);
    const auto saved = Convert();

    // Emptied first, so that the text read below can only come from the menu item.
    QGuiApplication::clipboard()->clear();
    Choose(RightClick(), "Copy as Command");
    const QString command = QGuiApplication::clipboard()->text();
    // Stops the test here if the text is not the expected command, before a shell is asked to run
    // it.
    ASSERT_TRUE(command.startsWith("ovrix-logo-converter convert ")) << command.toStdString();
    EXPECT_TRUE(command.contains(" --auto-orient ")) << command.toStdString();

    // The line run by a shell, with the program of this build under its installed name; convert
    // writes the logo beside the picture.
    const std::filesystem::path bin = dir.Path() / "bin";
    std::filesystem::create_directory(bin);
    // The link carries the name the command starts with, so the copied line can be run unchanged.
    std::filesystem::create_symlink(OVRIX_PROGRAM, bin / "ovrix-logo-converter");
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The test's own folder comes first, so its link is found before any installed program of that
    // name. The old PATH stays behind it for the rest.
    environment.insert("PATH", QString::fromStdString(bin.string()) + ":" + environment.value("PATH"));
    shell.setProcessEnvironment(environment);
    // The command is one argument to sh, which splits and unquotes it as if it had been typed at a
    // prompt.
    shell.start("sh", {"-c", command});
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    const auto written = ReadAll((folder / "photo (1) \\ \"new\".dat").string());
    // The sizes are compared apart and the bytes inside EXPECT_TRUE, so a mismatch prints the
    // command and not thousands of values.
    EXPECT_EQ(written.size(), saved.size());
    EXPECT_TRUE(written == saved) << command.toStdString();
    // Every choice counted: without them the logo differs.
    EXPECT_NE(saved, ExpectedLogo(ReferenceOf(NoisyPicture(300, 200), TPlacement::Fit), true));
}

TEST_F(ContextMenu, OffersNoCommandForAPastedPicture) {
    // Its private file is gone at once: no command can read it.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(NoisyPicture(40, 30).save(&buffer, "PNG"));
    auto data = std::make_unique<QMimeData>();
    data->setData("image/png", png);
    // The clipboard takes ownership of the data, so the unique_ptr has to let go of it.
    QGuiApplication::clipboard()->setMimeData(data.release());
    Choose(RightClick(), "Paste");
    // At actual size the 40 x 30 picture covers columns 0 to 39 and rows 0 to 29. So (45, 5) must
    // be background and (5, 5) must not, which shows that the paste worked before the disabled
    // item is checked.
    EXPECT_EQ(Shown().pixel(45, 5), ClBtnFace) << "the pasted picture is not in the box";
    EXPECT_NE(Shown().pixel(5, 5), ClBtnFace);
    QMenu* menu = RightClick();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(Item(menu, "Copy as Command")->isEnabled());
    menu->close();
}
