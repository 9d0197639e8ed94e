/*
 * Adds the framing items to the box's menu and connects them, the drag handler and the arrow
 * shortcuts to the picture box. Commands that alter the framing go through Change, which edits a
 * copy and hands it to SetFraming, so the box holds the only lasting state. Showing device colours
 * is separate: ColoursChanged passes the check and the chosen reduction to the box without
 * touching the framing. Update works the other way, setting the checks from what the box holds.
 */
#include "framing_commands.h"

#include "adjust_colours.h"
#include "application.h"

#include <QColorDialog>

// The image is the QObject parent, so it deletes this object with itself, and the references kept
// to it and to the dither item must stay valid until then.
TFramingCommands::TFramingCommands(TPictureImage& image, TPopupMenu& menu, TMenuItem& dither)
    : QObject(&image), image_(image), dither_(dither) {
    menu.addSeparator();
    ResetPosition1 = menu.AddItem(QStringLiteral("Reset Position"));
    RotateRight1 = menu.AddItem(QStringLiteral("Rotate Right"));
    RotateLeft1 = menu.AddItem(QStringLiteral("Rotate Left"));
    FlipHorizontal1 = menu.AddItem(QStringLiteral("Flip Horizontal"));
    FlipVertical1 = menu.AddItem(QStringLiteral("Flip Vertical"));
    Background1 = menu.AddSubmenu(QStringLiteral("Background"));
    ButtonFace1 = Background1->AddRadioItem(QStringLiteral("Button Face"), 0);
    Black1 = Background1->AddRadioItem(QStringLiteral("Black"), 0);
    White1 = Background1->AddRadioItem(QStringLiteral("White"), 0);
    Other1 = Background1->AddRadioItem(QStringLiteral("Other…"), 0);
    AdjustColours1 = menu.AddItem(QStringLiteral("Adjust Colours…"));
    ShowDeviceColours1 = menu.AddCheckItem(QStringLiteral("Show Device Colours"));
    ButtonFace1->SetChecked(true);

    ResetPosition1->OnClick = [this](QObject*) { Change([](TFraming& f) { f.offset = {}; }); };
    RotateRight1->OnClick = [this](QObject*) {
        Change([](TFraming& f) { f.rotation = (f.rotation + 90) % 360; });
    };
    RotateLeft1->OnClick = [this](QObject*) {
        // Adding 270 is a quarter turn left that never goes negative: 0 becomes 270, where (0 -
        // 90) % 360 would be -90 in C++.
        Change([](TFraming& f) { f.rotation = (f.rotation + 270) % 360; });
    };
    // A flip as the box shows it: turned a quarter, the picture's other axis.
    FlipHorizontal1->OnClick = [this](QObject*) {
        Change([](TFraming& f) {
            // At rotation 90, 90 % 180 is not 0, so Flip Horizontal toggles flipVertical; at 180
            // it toggles flipHorizontal again.
            bool& flip = f.rotation % 180 == 0 ? f.flipHorizontal : f.flipVertical;
            flip = !flip;
        });
    };
    FlipVertical1->OnClick = [this](QObject*) {
        Change([](TFraming& f) {
            bool& flip = f.rotation % 180 == 0 ? f.flipVertical : f.flipHorizontal;
            flip = !flip;
        });
    };
    ButtonFace1->OnClick = [this](QObject*) { Change([](TFraming& f) { f.background = ClBtnFace; }); };
    Black1->OnClick = [this](QObject*) { Change([](TFraming& f) { f.background = RgbOf(0, 0, 0); }); };
    White1->OnClick = [this](QObject*) { Change([](TFraming& f) { f.background = RgbOf(255, 255, 255); }); };
    Other1->OnClick = [this](QObject*) {
        const TRgb now = image_.Framing().background;
        const QColor chosen =
            QColorDialog::getColor(QColor::fromRgb(now), image_.window(), QStringLiteral("Background"));
        // Cancelling the colour dialog yields an invalid colour and leaves the framing alone.
        // Update runs either way, so the radio checks match the background in use and not merely
        // the item clicked.
        if (chosen.isValid())
            Change([&](TFraming& f) { f.background = 0xFF000000u | (chosen.rgb() & 0xFFFFFF); });
        Update();
    };
    AdjustColours1->OnClick = [this](QObject*) {
        // This reference is read only to fill the dialog's starting values: SetFraming replaces
        // the framing object it points to, so it must not be used once changes begin.
        const TFraming& f = image_.Framing();
        TAdjustColoursDialog dialog(image_.window(), {f.brightness, f.contrast, f.gamma});
        dialog.OnChange = [this](const TAdjustColoursDialog::TValues& v) {
            TApplication::Dispatch([&] {
                Change([&](TFraming& f) {
                    f.brightness = v.brightness;
                    f.contrast = v.contrast;
                    f.gamma = v.gamma;
                });
            });
        };
        // The result of exec is not needed. Changes are applied while the dialog is open, and
        // Cancel sends the starting values through the same OnChange.
        dialog.exec();
    };
    // A default only: the member is public, so an owner with more ways of reducing colours can
    // replace it, and ColoursChanged calls whatever is set.
    Colours = [this] { return dither_.Checked() ? TColourReduction::Dither : TColourReduction::Truncate; };
    ShowDeviceColours1->OnClick = [this](QObject*) { ColoursChanged(); };
    // Listens to toggled, not triggered, so a check set from code refreshes the colours as a click
    // does.
    connect(&dither_, &QAction::toggled, this, [this](bool) { ColoursChanged(); });

    image_.OnDrag = [this](QPoint delta) { Move(delta); };
    // Alt+arrows move by a pixel, with Shift by ten; window shortcuts, so no Tab stop is added.
    struct TKey {
        Qt::Key key;
        QPoint step;
    };
    for (const TKey& k : {TKey{Qt::Key_Left, {-1, 0}}, TKey{Qt::Key_Right, {1, 0}}, TKey{Qt::Key_Up, {0, -1}},
                          TKey{Qt::Key_Down, {0, 1}}})
        for (const int times : {1, 10}) {
            auto* action = new QAction(image_.window());
            const Qt::KeyboardModifiers modifiers =
                times == 10 ? (Qt::AltModifier | Qt::ShiftModifier) : Qt::KeyboardModifiers(Qt::AltModifier);
            action->setShortcut(QKeySequence(QKeyCombination(modifiers, k.key)));
            action->setShortcutContext(Qt::WindowShortcut);
            // Captured by value below, as the loop variables are gone when the key is pressed.
            // Alt+Shift+Left gives {-1, 0} * 10, a move of {-10, 0}.
            const QPoint step = k.step * times;
            connect(action, &QAction::triggered, this,
                    [this, step] { TApplication::Dispatch([&] { Move(step); }); });
            image_.window()->addAction(action);
        }
}

void TFramingCommands::ColoursChanged() {
    image_.SetDeviceColours(ShowDeviceColours1->Checked(), Colours());
}

void TFramingCommands::Update() {
    // The top byte is forced to opaque so that the comparisons depend on the colour alone. Black
    // picked through the Other1 dialog therefore checks Black1, and Other1 is checked only when
    // none of the three fixed colours matches.
    const TRgb background = image_.Framing().background | 0xFF000000u;
    ButtonFace1->SetChecked(background == ClBtnFace);
    Black1->SetChecked(background == RgbOf(0, 0, 0));
    White1->SetChecked(background == RgbOf(255, 255, 255));
    Other1->SetChecked(!ButtonFace1->Checked() && !Black1->Checked() && !White1->Checked());
    ShowDeviceColours1->SetChecked(image_.DeviceColours());
}

void TFramingCommands::Move(QPoint by) {
    Change([by](TFraming& f) { f.offset = {f.offset.X + by.x(), f.offset.Y + by.y()}; });
}

// If SetFraming raises, the box keeps its old framing, since only the copy was edited.
void TFramingCommands::Change(const std::function<void(TFraming&)>& change) {
    TFraming framing = image_.Framing();
    change(framing);
    image_.SetFraming(framing);
}
