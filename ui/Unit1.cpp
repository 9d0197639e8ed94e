#include "Unit1.h"

#include <memory>

namespace {

// Windows colour order (red lowest) to and from Qt's.
ColorValue FromQRgb(QRgb rgb) {
    if (rgb == InvalidPixel)
        return 0xFFFFFFFFu;
    return static_cast<ColorValue>(qRed(rgb)) | (static_cast<ColorValue>(qGreen(rgb)) << 8) |
           (static_cast<ColorValue>(qBlue(rgb)) << 16);
}
QRgb ToQRgb(ColorValue colour) {
    return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// The save dialog as the conversion's prompt; the preview shows before the dialog opens.
class DialogPrompt : public SavePrompt {
public:
    DialogPrompt(TSaveDialog& dialog, TForm1::Surface& surface) : dialog_(dialog), surface_(surface) {}
    bool Execute() override {
        surface_.Flush();
        return dialog_.Execute();
    }
    std::string FileName() const override { return dialog_.FileName(); }

private:
    TSaveDialog& dialog_;
    TForm1::Surface& surface_;
};

} // namespace

TForm1::TForm1() {
    SetCaption(QStringLiteral("Ovrix-logo-Converter"));
    SetDesignedBounds(QRect(595, 273, 202, 361));

    Image1 = new TImage(Client());
    Image1->setGeometry(8, 0, 176, 132);
    Button1 = new TButton(Client(), QStringLiteral("Load Image"));
    Button1->setGeometry(8, 296, 73, 25);
    Button2 = new TButton(Client(), QStringLiteral("Convert and Save"));
    Button2->setGeometry(96, 296, 91, 25);
    setTabOrder(Button1, Button2);
    Button1->OnClick = [this](QObject* sender) { Button1Click(sender); };
    Button2->OnClick = [this](QObject* sender) { Button2Click(sender); };
    OnDropFile = [this](const std::string& name) { OpenPictureFile(*OpenDialog1, *Image1, name); };

    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->SetFilter("BMP|*.bmp|JPG|*.jpg");
    SaveDialog1 = new TSaveDialog(this);
    SaveDialog1->SetFilter("dat|*.dat");

    // Placing the picture again must give what a fresh load gives, whatever became of its file.
    Image1->Picture().SetKeepFileBytes(true);
    PopupMenu1 = new TPopupMenu(Image1);
    ActualSize1 = PopupMenu1->AddRadioItem(QStringLiteral("Actual Size"), 0);
    FitinBox1 = PopupMenu1->AddRadioItem(QStringLiteral("Fit in Box"), 0);
    FillBox1 = PopupMenu1->AddRadioItem(QStringLiteral("Fill Box"), 0);
    PopupMenu1->addSeparator();
    DitherColours1 = PopupMenu1->AddCheckItem(QStringLiteral("Dither Colours"));
    ActualSize1->SetChecked(true);
    PopupMenu1->OnPopup = [this] { PopupMenu1Popup(); };
    ActualSize1->OnClick = [this](QObject* sender) { ActualSize1Click(sender); };
    FitinBox1->OnClick = [this](QObject* sender) { FitinBox1Click(sender); };
    FillBox1->OnClick = [this](QObject* sender) { FillBox1Click(sender); };

    ApplyDesignFont();
}

void TForm1::Button1Click(QObject*) {
    LoadPictureFile(*OpenDialog1, *Image1);
}

void TForm1::Button2Click(QObject*) {
    Surface surface(*this);
    DialogPrompt prompt(*SaveDialog1, surface);
    ConvertAndSave(surface, prompt, DitherColours1->Checked());
}

void TForm1::PopupMenu1Popup() {
    // The checks follow the picture, also after placing it again failed.
    const TPlacement placement = Image1->Picture().Placement();
    ActualSize1->SetChecked(placement == TPlacement::ActualSize);
    FitinBox1->SetChecked(placement == TPlacement::Fit);
    FillBox1->SetChecked(placement == TPlacement::Fill);
}

void TForm1::ActualSize1Click(QObject*) {
    Image1->Picture().ChangePlacement(TPlacement::ActualSize);
}

void TForm1::FitinBox1Click(QObject*) {
    Image1->Picture().ChangePlacement(TPlacement::Fit);
}

void TForm1::FillBox1Click(QObject*) {
    Image1->Picture().ChangePlacement(TPlacement::Fill);
}

TForm1::Surface::Surface(TForm1& form)
    : canvas_(form), shift_(form.Image1->pos() - QPoint(SourceOrigin.X, SourceOrigin.Y)) {}

ColorValue TForm1::Surface::ReadPixel(int x, int y) {
    return FromQRgb(canvas_.Pixel(QPoint(x, y) + shift_));
}

void TForm1::Surface::PaintPixel(int x, int y, ColorValue colour) {
    canvas_.SetPixel(QPoint(x, y) + shift_, ToQRgb(colour));
}

void LoadPictureFile(TOpenDialog& dialog, TImage& image) {
    if (dialog.Execute())
        CurrentFileName = dialog.FileName();
    image.Picture().LoadFromFile(CurrentFileName);
}

void OpenPictureFile(TOpenDialog& dialog, TImage& image, const std::string& fileName) {
    dialog.SetFileName(fileName);
    CurrentFileName = fileName;
    image.Picture().LoadFromFile(CurrentFileName);
}
