#pragma once

#include "controls.h"
#include "framing.h"
#include "logo.h"
#include "picture.h"

#include <memory>

// The form's image box with its picture: it shows what the picture core composes, so the window
// shows, and converts, the very bytes the command line does. It keeps the picture's framing for the
// run, and can show the logo in the device's colours instead of the picture's. The box is the device's
// size.
class TPictureImage : public TImage {
public:
    explicit TPictureImage(QWidget* parent);
    TPicture& Picture() { return picture_; }

    // Loads `fileName`, at the placement's own position: a new picture starts unmoved. A picture
    // that no file holds (a pasted one, through a private file) is loaded with `ownFile` false.
    void Load(const std::string& fileName, bool ownFile = true);
    // The file the box's picture was read from; empty when it shows none or one that no file holds.
    const std::string& FileName() const { return fileName_; }

    // The framing the box shows and Convert and Save converts.
    const TFraming& Framing() const { return *framing_; }
    // May raise (the picture read again fails): the framing then stays as it was.
    void SetFraming(const TFraming& framing);

    // The device the box shows the logo for; its size is the box's. May raise (the picture read again
    // for the new size fails): the device then stays as it was. The caller sizes the control.
    void SetDevice(const TDevice& device);
    const TDevice& Device() const { return device_; }

    // The box as the device shows the logo: its bytes, reduced `colours`, in the device's colours.
    void SetDeviceColours(bool on, TColourReduction colours);
    bool DeviceColours() const { return deviceColours_; }

    // What the box shows of the picture, whatever colours it is shown in (box pixels); composes if
    // need be.
    TRgb ComposedPixel(int x, int y);
    // The part of the box the framed picture lies on (logo coordinates are box coordinates).
    LogoRect Covered() const;

private:
    TComposed Compose();

    TPicture picture_;
    TDevice device_ = DefaultDevice();
    std::string fileName_;
    std::shared_ptr<const TFraming> framing_ = std::make_shared<const TFraming>();
    bool deviceColours_ = false;
    TColourReduction colours_ = TColourReduction::Truncate;
    TRgbImage composed_;
};
