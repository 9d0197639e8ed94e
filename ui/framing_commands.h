#pragma once

#include "menus.h"
#include "picture_image.h"

#include <functional>

// The box's framing commands: its menu items, dragging the picture, Alt+arrow keys (no Tab stop)
// and the Adjust Colours dialog. Rotation, flips, background and adjustments stay for the run.
class TFramingCommands : public QObject {
public:
    TFramingCommands(TPictureImage& image, TPopupMenu& menu, TMenuItem& dither);

    TMenuItem* ResetPosition1;
    TMenuItem* RotateRight1;
    TMenuItem* RotateLeft1;
    TMenuItem* FlipHorizontal1;
    TMenuItem* FlipVertical1;
    TMenu* Background1;
    TMenuItem* ButtonFace1;
    TMenuItem* Black1;
    TMenuItem* White1;
    TMenuItem* Other1;
    TMenuItem* AdjustColours1;
    TMenuItem* ShowDeviceColours1;

    // How conversions reduce colours, for Show Device Colours; by default from the dither item.
    std::function<TColourReduction()> Colours;
    // Shows the device's colours anew after the way of reducing them changed.
    void ColoursChanged();

    // Brings the checks up to date; called as the menu opens.
    void Update();
    // Moves the picture by `by` box pixels.
    void Move(QPoint by);

private:
    void Change(const std::function<void(TFraming&)>& change);

    TPictureImage& image_;
    TMenuItem& dither_;
};
