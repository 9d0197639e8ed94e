// The logo viewer's window on Qt's offscreen platform: what it draws at a zoom, what the status bar
// says under the pointer, and how the wheel and the keys zoom.
#include "logo.h"
#include "logo_viewer.h"

#include <QApplication>
#include <QScrollBar>
#include <QStatusBar>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Each byte is x * 3 + y * 7 modulo 256, so neighbours differ by 3 across and 7 down, and a pixel
// drawn one place off gets another byte. At x 10, y 5 it is 30 + 35 = 65, or 0x41.
std::vector<std::uint8_t> Pattern() {
    std::vector<std::uint8_t> pixels(LogoPixelCount);
    for (int i = 0; i < LogoPixelCount; ++i)
        pixels[i] = static_cast<std::uint8_t>((i % LogoWidth) * 3 + (i / LogoWidth) * 7);
    return pixels;
}

// The device colour holds red in its lowest byte, while qRgb puts red highest, so the channels are
// repacked before comparing with image pixels.
QRgb Device(std::uint8_t byte) {
    const ColorValue colour = DeviceColor332(byte);
    return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

class Viewer : public ::testing::Test {
protected:
    void SetUp() override {
        viewer = std::make_unique<TLogoViewer>(std::vector<DeviceCode>(pixels.begin(), pixels.end()),
                                               DefaultDevice(), QStringLiteral("/some/where/logo.dat"), 4);
        viewer->show();
        // A fatal failure here skips the test body, so no test measures a window that never
        // appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    }
    // The logo point under a viewport position.
    QPointF LogoPointAt(QPointF inViewport) {
        // The view's position goes negative once it is scrolled, so subtracting it adds the
        // scrolled distance. With the view at 0,0 and zoom 4, 300.5 becomes 75.125.
        return (inViewport - QPointF(viewer->View()->pos())) / viewer->Zoom();
    }
    void Wheel(QPointF inView, int delta) {
        // The position is in the view's own coordinates. An angle delta of 120 is one notch of an
        // ordinary wheel.
        QWheelEvent event(inView, viewer->View()->mapToGlobal(inView), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewer->View(), &event);
    }

    const std::vector<std::uint8_t> pixels = Pattern();
    std::unique_ptr<TLogoViewer> viewer;
};

} // namespace

TEST_F(Viewer, ShowsEveryPixelAsACrispSquareAtTheStartZoom) {
    EXPECT_EQ(viewer->windowTitle(), "logo.dat - Logo viewer");
    EXPECT_EQ(viewer->Zoom(), 4);
    const QImage shown = viewer->View()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(704, 528));
    // Integer division maps each 4 x 4 block to one logo pixel: x 7, y 4 is column 1, row 1. Exact
    // equality also rules out blending at block edges.
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            ASSERT_EQ(shown.pixel(x, y), Device(pixels[(y / 4) * LogoWidth + x / 4])) << x << "," << y;
    // The whole logo is in view when the screen has room for it.
    EXPECT_EQ(viewer->Scroller()->viewport()->size(), QSize(704, 528));
}

TEST_F(Viewer, StatusBarNamesThePixelAndByteUnderThePointer) {
    QTest::mouseMove(viewer->View(), QPoint(10 * 4 + 3, 5 * 4));
    EXPECT_EQ(viewer->statusBar()->currentMessage(),
              QString::asprintf("x 10, y 5: byte 0x%02X = (%d, %d, %d)", pixels[5 * 176 + 10],
                                qRed(Device(pixels[5 * 176 + 10])), qGreen(Device(pixels[5 * 176 + 10])),
                                qBlue(Device(pixels[5 * 176 + 10]))));
    QTest::mouseMove(viewer->View(), QPoint(175 * 4 + 3, 131 * 4 + 3));
    EXPECT_TRUE(viewer->statusBar()->currentMessage().startsWith("x 175, y 131: byte 0x"));
    // The device's white, not the preview's cream.
    QTest::mouseMove(viewer->View(), QPoint(85 * 4 + 1, 1));
    // 85 * 3 is 255, the one byte value that the pattern needs here for white.
    EXPECT_EQ(viewer->statusBar()->currentMessage(), "x 85, y 0: byte 0xFF = (255, 255, 255)");
}

TEST_F(Viewer, WheelZoomsAboutThePointerAndKeysAboutTheMiddle) {
    const QPointF pointer(300.5, 200.5);
    const QPointF before = LogoPointAt(pointer);
    // The starting point is taken once, at zoom 4, so drift over the four steps would show. The
    // tolerance is one screen pixel in logo units. The view moves at each step, so its position is
    // read again.
    for (int zoom = 5; zoom <= 8; ++zoom) {
        Wheel(pointer - QPointF(viewer->View()->pos()), 120);
        EXPECT_EQ(viewer->Zoom(), zoom);
        const QPointF after = LogoPointAt(pointer);
        EXPECT_NEAR(after.x(), before.x(), 1.0 / zoom) << zoom;
        EXPECT_NEAR(after.y(), before.y(), 1.0 / zoom) << zoom;
    }
    EXPECT_EQ(viewer->View()->size(), QSize(176 * 8, 132 * 8));
    // Half steps of a fine wheel add up.
    Wheel(pointer - QPointF(viewer->View()->pos()), -60);
    // The first -60 is only half a notch; the second completes -120 and takes one step.
    EXPECT_EQ(viewer->Zoom(), 8);
    Wheel(pointer - QPointF(viewer->View()->pos()), -60);
    EXPECT_EQ(viewer->Zoom(), 7);

    QTest::keyClick(viewer.get(), Qt::Key_0);
    EXPECT_EQ(viewer->Zoom(), 4);
    QTest::keyClick(viewer.get(), Qt::Key_Minus);
    EXPECT_EQ(viewer->Zoom(), 3);
    // Two presses go from 3 to 1, and the other three must change nothing.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(viewer.get(), Qt::Key_Minus);
    EXPECT_EQ(viewer->Zoom(), 1);
    QTest::keyClick(viewer.get(), Qt::Key_Plus);
    EXPECT_EQ(viewer->Zoom(), 2);
    // Smaller than the window, the logo sits in the middle.
    const QSize room = viewer->Scroller()->viewport()->size();
    EXPECT_EQ(viewer->View()->geometry().center(), QRect(QPoint(), room).center());
    for (int i = 0; i < 100; ++i)
        QTest::keyClick(viewer.get(), Qt::Key_Equal);
    EXPECT_EQ(viewer->Zoom(), MaxZoom);
}

int main(int argc, char** argv) {
    // The platform is chosen when QApplication is constructed, so this must come first. A value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // Widgets need a living QApplication; each fixture's window is destroyed inside RUN_ALL_TESTS,
    // before this goes.
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
