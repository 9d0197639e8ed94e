#pragma once

#include "controls.h"
#include "dialogs.h"
#include "form.h"
#include "framing_commands.h"
#include "logo.h"
#include "menus.h"
#include "picture_image.h"

#include <string>
#include <vector>

// The main window.
class TForm1 : public TForm {
public:
    TForm1();

    // Controls, owned by the form.
    TPictureImage* Image1;
    TButton* Button1;
    TButton* Button2;
    TOpenDialog* OpenDialog1;
    TSaveDialog* SaveDialog1;
    // Image1's context menu: how the box places the picture, and whether conversions dither.
    TPopupMenu* PopupMenu1;
    TMenuItem* ActualSize1;
    TMenuItem* FitinBox1;
    TMenuItem* FillBox1;
    TMenuItem* DitherColours1;
    TMenuItem* FollowOrientation1;
    // How conversions reduce colours; "Dither Colours" is checked exactly when Dither is chosen.
    TMenu* Colours1;
    TMenuItem* Truncate1;
    TMenuItem* Nearest1;
    TMenuItem* Dither1;
    TMenuItem* OrderedDither1;
    // The device the logo is made for: one item per built-in device, and Other… for a profile file.
    TMenu* Device1;
    std::vector<TMenuItem*> DeviceItems;
    TMenuItem* OtherDevice1;
    TOpenDialog* DeviceDialog1;
    // Loads the clipboard's picture, or the file copied to it; Ctrl+V too. Disabled when the
    // clipboard holds neither.
    TMenuItem* Paste1;
    // Moving, turning, the background, colour adjustment and the device's colours.
    TFramingCommands* Framing1;
    // Puts on the clipboard the convert command that writes what Convert and Save writes. Disabled
    // while the box shows no picture file.
    TMenuItem* CopyasCommand1;

    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void PopupMenu1Popup();
    TColourReduction ColourReduction() const;
    void ActualSize1Click(QObject* Sender);
    void FitinBox1Click(QObject* Sender);
    void FillBox1Click(QObject* Sender);
    void FollowOrientation1Click(QObject* Sender);
    void Paste1Click(QObject* Sender);
    void CopyasCommand1Click(QObject* Sender);
    void OtherDevice1Click(QObject* Sender);

    // Makes logos for `device` from now on: the box takes its size (the picture is read again for it),
    // the preview and the buttons go below it, the window grows to hold them, the title names it.
    // `source` is what convert's --device takes for it: its name, or its profile's file. May raise
    // (the picture read again fails): the device then stays as it was.
    void ChangeDevice(const TDevice& device, const std::string& source);
    const TDevice& Device() const { return Image1->Device(); }

    // The command line that converts the box's picture file with the box's choices, program name first:
    // each choice of the window that changes the logo adds its option here.
    std::vector<std::string> ConvertArguments() const;

    // The form's pixels as the conversion sees them: the client area, shifted so that Image1's
    // top-left corner is at SourceOrigin whether the window is scrolled or its controls scaled.
    class Surface : public PixelSurface {
    public:
        explicit Surface(TForm1& form);
        ColorValue ReadPixel(int x, int y) override;
        void PaintPixel(int x, int y, ColorValue colour) override;
        void Flush() { canvas_.Flush(); }

    private:
        TForm1& form_;
        Canvas canvas_;
        QPoint shift_;
        QPoint previewShift_;
    };

private:
    // Places the box, the preview's room and the buttons for the device, in design pixels.
    void LayOut();
    void UpdateDeviceChecks();

    std::string deviceSource_;
};

// The words as one command line for a POSIX shell, each quoted where the shell would read it otherwise.
std::string ShellCommandLine(const std::vector<std::string>& words);

// Shows the open dialog and loads the picture named by CurrentFileName into the box.
void LoadPictureFile(TOpenDialog& dialog, TPictureImage& image);
// Loads `fileName` as if it had been confirmed in the open dialog (a picture given at start or
// dropped on the window): the dialog remembers it and CurrentFileName becomes it.
void OpenPictureFile(TOpenDialog& dialog, TPictureImage& image, const std::string& fileName);
