#include "Unit1.h"

#include "device_profiles.h"
#include "exceptions.h"
#include "file_io.h"
#include "picture.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>

namespace {

constexpr const char* Caption = "Ovrix-logo-Converter";
// The form as designed for the default device, frame included; a device's box moves the preview and
// the buttons down by its height and widens the form by its width.
constexpr QRect DesignedBounds(595, 273, 202, 361);
constexpr QPoint BoxAt(SourceOrigin.X, SourceOrigin.Y);
// The preview's room below the box, and the buttons' below the preview.
constexpr int PreviewGap = PreviewOrigin.Y - SourceOrigin.Y - LogoHeight;
constexpr int ButtonGap = 14;

// The form's outer size for a device, frame included.
QSize FormSize(const TDevice& device) {
    return DesignedBounds.size() +
           QSize(std::max(0, device.width - LogoWidth), 2 * (device.height - LogoHeight));
}

// `outer` moved, and cut, only as far as it must be to lie in the screen's free area.
QRect OnScreen(QRect outer, const QScreen* screen) {
    if (!screen)
        return outer;
    const QRect free = screen->availableGeometry();
    outer.setSize(outer.size().boundedTo(free.size()));
    outer.moveLeft(std::max(free.left(), std::min(outer.left(), free.right() + 1 - outer.width())));
    outer.moveTop(std::max(free.top(), std::min(outer.top(), free.bottom() + 1 - outer.height())));
    return outer;
}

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

// The clipboard's picture types, in the order they are preferred, and the kind each is read as.
constexpr struct {
    const char* mime;
    const char* extension;
} PastedKinds[] = {
    {"image/png", "png"},    {"image/bmp", "bmp"},
    {"image/x-bmp", "bmp"},  {"image/jpeg", "jpg"},
    {"image/gif", "gif"},    {"image/webp", "webp"},
    {"image/tiff", "tif"},   {"image/svg+xml", "svg"},
    {"image/x-icon", "ico"}, {"image/vnd.microsoft.icon", "ico"},
};

// The file copied to the clipboard (in a file manager), as a drop would take it: one local file.
QString PastedFile(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.constFirst().isLocalFile())
        return {};
    const QString name = urls.constFirst().toLocalFile();
    return QFileInfo(name).isDir() ? QString() : name;
}

// The first picture type the clipboard holds, if any.
const char* PastedMime(const QMimeData* data, const char** extension) {
    if (!data)
        return nullptr;
    for (const auto& kind : PastedKinds)
        if (data->hasFormat(QLatin1String(kind.mime))) {
            *extension = kind.extension;
            return kind.mime;
        }
    return nullptr;
}

// A decimal as convert reads it back to the same value: the shortest that does, never an exponent.
std::string Decimal(double value) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr;
    return std::string(text, end);
}

bool ClipboardUsable() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const char* extension = nullptr;
    return !PastedFile(data).isEmpty() || PastedMime(data, &extension);
}

// The Open dialog's entries, from the kinds table: "BMP" and "JPG" first, as ever (the table's
// first kinds); then one entry per newer kind that has one, and every kind at once.
std::string OpenFilter() {
    std::string filter, allPictures;
    for (const TPictureKind* kind : PictureKinds()) {
        if (!kind->openFilter.empty())
            filter += std::string(kind->openFilter) + "|";
        for (const std::string_view extension : kind->extensions)
            allPictures += (allPictures.empty() ? "*." : ";*.") + std::string(extension);
    }
    return filter + "All pictures|" + allPictures;
}

} // namespace

TForm1::TForm1() {
    SetCaption(QString::fromLatin1(Caption));
    SetDesignedBounds(DesignedBounds);

    Image1 = new TPictureImage(Client());
    Button1 = new TButton(Client(), QStringLiteral("Load Image"));
    Button2 = new TButton(Client(), QStringLiteral("Convert and Save"));
    deviceSource_ = DefaultDevice().name;
    LayOut();
    setTabOrder(Button1, Button2);
    Button1->OnClick = [this](QObject* sender) { Button1Click(sender); };
    Button2->OnClick = [this](QObject* sender) { Button2Click(sender); };
    OnDropFile = [this](const std::string& name) { OpenPictureFile(*OpenDialog1, *Image1, name); };

    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->SetFilter(OpenFilter());
    SaveDialog1 = new TSaveDialog(this);
    SaveDialog1->SetFilter("dat|*.dat");

    // Placing the picture again must give what a fresh load gives, whatever became of its file.
    Image1->Picture().SetKeepFileBytes(true);
    PopupMenu1 = new TPopupMenu(Image1);
    ActualSize1 = PopupMenu1->AddRadioItem(QStringLiteral("Actual Size"), 0);
    FitinBox1 = PopupMenu1->AddRadioItem(QStringLiteral("Fit in Box"), 0);
    FillBox1 = PopupMenu1->AddRadioItem(QStringLiteral("Fill Box"), 0);
    PopupMenu1->addSeparator();
    FollowOrientation1 = PopupMenu1->AddCheckItem(QStringLiteral("Follow Photo Orientation"));
    DitherColours1 = PopupMenu1->AddCheckItem(QStringLiteral("Dither Colours"));
    Colours1 = PopupMenu1->AddSubmenu(QStringLiteral("Colours"));
    Truncate1 = Colours1->AddRadioItem(QStringLiteral("Truncate"), 0);
    Nearest1 = Colours1->AddRadioItem(QStringLiteral("Nearest"), 0);
    Dither1 = Colours1->AddRadioItem(QStringLiteral("Dither"), 0);
    OrderedDither1 = Colours1->AddRadioItem(QStringLiteral("Ordered Dither"), 0);
    Truncate1->SetChecked(true);
    ActualSize1->SetChecked(true);
    Device1 = PopupMenu1->AddSubmenu(QStringLiteral("Device"));
    for (std::size_t i = 0; i < BuiltInDevices().size(); ++i) {
        const TDevice& device = BuiltInDevices()[i];
        TMenuItem* item = Device1->AddRadioItem(QString::fromStdString(device.name), 0);
        item->OnClick = [this, i](QObject*) { ChangeDevice(BuiltInDevices()[i], BuiltInDevices()[i].name); };
        DeviceItems.push_back(item);
    }
    Device1->addSeparator();
    OtherDevice1 = Device1->AddRadioItem(QStringLiteral("Other…"), 0);
    OtherDevice1->OnClick = [this](QObject* sender) { OtherDevice1Click(sender); };
    DeviceDialog1 = new TOpenDialog(this);
    DeviceDialog1->SetFilter("Device profiles|*.toml|All files|*");
    UpdateDeviceChecks();
    Framing1 = new TFramingCommands(*Image1, *PopupMenu1, *DitherColours1);
    Framing1->Colours = [this] { return ColourReduction(); };
    // The check item and the radio items say one thing: each follows the other.
    connect(DitherColours1, &QAction::toggled, this, [this](bool on) {
        if (on)
            Dither1->SetChecked(true);
        else if (Dither1->Checked())
            Truncate1->SetChecked(true);
    });
    for (TMenuItem* item : {Truncate1, Nearest1, Dither1, OrderedDither1})
        connect(item, &QAction::toggled, this, [this](bool) {
            DitherColours1->SetChecked(Dither1->Checked());
            Framing1->ColoursChanged();
        });
    PopupMenu1->OnPopup = [this] { PopupMenu1Popup(); };
    ActualSize1->OnClick = [this](QObject* sender) { ActualSize1Click(sender); };
    FitinBox1->OnClick = [this](QObject* sender) { FitinBox1Click(sender); };
    FillBox1->OnClick = [this](QObject* sender) { FillBox1Click(sender); };
    FollowOrientation1->OnClick = [this](QObject* sender) { FollowOrientation1Click(sender); };

    // Paste heads the menu; its shortcut works with the menu closed, and not while it is disabled.
    Paste1 = PopupMenu1->AddItem(QStringLiteral("Paste"));
    PopupMenu1->removeAction(Paste1);
    QAction* first = PopupMenu1->actions().value(0);
    PopupMenu1->insertAction(first, Paste1);
    PopupMenu1->insertSeparator(first);
    Paste1->setShortcut(QKeySequence::Paste);
    Paste1->setShortcutContext(Qt::WindowShortcut);
    addAction(Paste1);
    Paste1->OnClick = [this](QObject* sender) { Paste1Click(sender); };
    Paste1->setEnabled(ClipboardUsable());
    PopupMenu1->addSeparator();
    CopyasCommand1 = PopupMenu1->AddItem(QStringLiteral("Copy as Command"));
    CopyasCommand1->OnClick = [this](QObject* sender) { CopyasCommand1Click(sender); };
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, Paste1,
            [this] { Paste1->setEnabled(ClipboardUsable()); });

    ApplyDesignFont();
}

void TForm1::Button1Click(QObject*) {
    LoadPictureFile(*OpenDialog1, *Image1);
}

void TForm1::Button2Click(QObject*) {
    Surface surface(*this);
    DialogPrompt prompt(*SaveDialog1, surface);
    // Dithering leaves what the picture does not cover flat; the box's pixels are the logo's.
    ConvertAndSave(surface, prompt, Device(), ColourReduction(), Image1->Covered());
}

TColourReduction TForm1::ColourReduction() const {
    return Nearest1->Checked()         ? TColourReduction::Nearest
           : Dither1->Checked()        ? TColourReduction::Dither
           : OrderedDither1->Checked() ? TColourReduction::Ordered
                                       : TColourReduction::Truncate;
}

void TForm1::PopupMenu1Popup() {
    Paste1->setEnabled(ClipboardUsable());
    // The checks follow the picture, also after placing it again failed.
    const TPlacement placement = Image1->Picture().Placement();
    ActualSize1->SetChecked(placement == TPlacement::ActualSize);
    FitinBox1->SetChecked(placement == TPlacement::Fit);
    FillBox1->SetChecked(placement == TPlacement::Fill);
    FollowOrientation1->SetChecked(Image1->Picture().FollowOrientation());
    UpdateDeviceChecks();
    Framing1->Update();
    CopyasCommand1->setEnabled(!Image1->FileName().empty());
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

void TForm1::FollowOrientation1Click(QObject*) {
    Image1->Picture().ChangeFollowOrientation(FollowOrientation1->Checked());
}

void TForm1::OtherDevice1Click(QObject*) {
    UpdateDeviceChecks(); // the device stays as it is until a profile is read
    if (!DeviceDialog1->Execute())
        return;
    const std::string name = DeviceDialog1->FileName();
    ChangeDevice(ReadDeviceProfile(name), std::filesystem::absolute(name).lexically_normal().string());
}

void TForm1::ChangeDevice(const TDevice& device, const std::string& source) {
    try {
        Image1->SetDevice(device);
    } catch (...) {
        UpdateDeviceChecks();
        throw;
    }
    deviceSource_ = source;
    const bool named = !device.IsDefault() || device.name != DefaultDevice().name;
    SetCaption(QString::fromLatin1(Caption) +
               (named ? QStringLiteral(" — ") + QString::fromStdString(device.name) : QString()));
    LayOut();
    ApplyDesignFont();
    if (isVisible()) {
        // Grown or shrunk where it stands, its frame kept; moved only as far as the screen needs.
        const QSize frame = frameGeometry().size() - geometry().size();
        const QRect outer = OnScreen(QRect(frameGeometry().topLeft(), FormSize(device)), screen());
        resize(outer.size() - frame);
        if (outer.topLeft() != frameGeometry().topLeft())
            move(outer.topLeft());
    }
    UpdateDeviceChecks();
}

void TForm1::LayOut() {
    const TDevice& device = Device();
    Image1->setGeometry(QRect(BoxAt, QSize(device.width, device.height)));
    const int buttonsTop = BoxAt.y() + 2 * device.height + PreviewGap + ButtonGap;
    Button1->setGeometry(8, buttonsTop, 73, 25);
    Button2->setGeometry(96, buttonsTop, 91, 25);
    // Another device's form starts where the default one does, moved and cut only as the screen needs;
    // the default's keeps its designed place whatever the screen.
    const QRect bounds(DesignedBounds.topLeft(), FormSize(device));
    SetDesignedBounds(bounds == DesignedBounds ? bounds : OnScreen(bounds, screen()));
}

void TForm1::UpdateDeviceChecks() {
    bool builtIn = false;
    for (std::size_t i = 0; i < DeviceItems.size(); ++i) {
        const bool chosen = BuiltInDevices()[i].name == deviceSource_;
        DeviceItems[i]->SetChecked(chosen);
        builtIn = builtIn || chosen;
    }
    OtherDevice1->SetChecked(!builtIn);
}

TForm1::Surface::Surface(TForm1& form)
    : form_(form), canvas_(form), shift_(form.Image1->pos() - QPoint(SourceOrigin.X, SourceOrigin.Y)),
      // The preview lies below the box, however tall the device's box is.
      previewShift_(form.Image1->pos() + QPoint(0, form.Device().height + PreviewGap) -
                    QPoint(PreviewOrigin.X, PreviewOrigin.Y)) {}

ColorValue TForm1::Surface::ReadPixel(int x, int y) {
    // Showing the device's colours, the box still converts the picture's own.
    const QPoint inBox(x - SourceOrigin.X, y - SourceOrigin.Y);
    const TDevice& device = form_.Device();
    if (form_.Image1->DeviceColours() && QRect(0, 0, device.width, device.height).contains(inBox)) {
        const TRgb rgb = form_.Image1->ComposedPixel(inBox.x(), inBox.y());
        return RedOf(rgb) | (GreenOf(rgb) << 8) | (BlueOf(rgb) << 16);
    }
    return FromQRgb(canvas_.Pixel(QPoint(x, y) + shift_));
}

void TForm1::Surface::PaintPixel(int x, int y, ColorValue colour) {
    canvas_.SetPixel(QPoint(x, y) + previewShift_, ToQRgb(colour));
}

void TForm1::Paste1Click(QObject*) {
    // What the clipboard holds now: it may have changed since the item was enabled.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (const QString file = PastedFile(data); !file.isEmpty()) {
        OpenPictureFile(*OpenDialog1, *Image1, file.toStdString());
        return;
    }
    const char* extension = nullptr;
    const char* mime = PastedMime(data, &extension);
    if (!mime)
        return;
    // The bytes go through the same readers as a file's, by way of a private file of the kind's
    // extension; the picture keeps its bytes, so the file goes at once. No file name is chosen.
    const QByteArray bytes = data->data(QLatin1String(mime));
    QTemporaryDir folder;
    if (!folder.isValid())
        throw EInOutError(InOutErrorCode(EACCES, FileStep::OpenToCreate));
    const std::string name =
        folder.filePath(QStringLiteral("clipboard.") + QLatin1String(extension)).toStdString();
    WriteFileBytes(name, std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                   static_cast<std::size_t>(bytes.size())));
    Image1->Load(name, false);
}

void TForm1::CopyasCommand1Click(QObject*) {
    if (!Image1->FileName().empty())
        QGuiApplication::clipboard()->setText(QString::fromStdString(ShellCommandLine(ConvertArguments())));
}

std::vector<std::string> TForm1::ConvertArguments() const {
    // The command as installed; the picture by its full name, so that the line works in any folder.
    std::vector<std::string> words{"ovrix-logo-converter", "convert"};
    if (deviceSource_ != DefaultDevice().name)
        words.insert(words.end(), {"--device", deviceSource_});
    const TPlacement placement = Image1->Picture().Placement();
    if (placement == TPlacement::Fit)
        words.push_back("--fit");
    else if (placement == TPlacement::Fill)
        words.push_back("--fill");
    if (Image1->Picture().FollowOrientation())
        words.push_back("--auto-orient");
    if (const TColourReduction colours = ColourReduction(); colours != TColourReduction::Truncate)
        words.insert(words.end(), {"--colours", std::string(ColourReductionName(colours))});
    const TFraming& f = Image1->Framing();
    if (f.offset != TPoint{})
        words.insert(words.end(),
                     {"--offset", std::to_string(f.offset.X) + "," + std::to_string(f.offset.Y)});
    if (f.rotation != 0)
        words.insert(words.end(), {"--rotate", std::to_string(f.rotation)});
    if (f.flipHorizontal)
        words.insert(words.end(), {"--flip", "h"});
    if (f.flipVertical)
        words.insert(words.end(), {"--flip", "v"});
    if (const TRgb background = f.background | 0xFF000000u; background != ClBtnFace) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%02x%02x%02x", RedOf(background), GreenOf(background),
                      BlueOf(background));
        words.insert(words.end(), {"--background", hex});
    }
    if (f.brightness != 0)
        words.insert(words.end(), {"--brightness", Decimal(f.brightness)});
    if (f.contrast != 0)
        words.insert(words.end(), {"--contrast", Decimal(f.contrast)});
    if (f.gamma != 1)
        words.insert(words.end(), {"--gamma", Decimal(f.gamma)});
    words.push_back(std::filesystem::absolute(Image1->FileName()).lexically_normal().string());
    return words;
}

std::string ShellCommandLine(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty())
            line += ' ';
        const bool plain =
            !word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                    "0123456789_-+=./,:@%") == std::string::npos;
        if (plain) {
            line += word;
            continue;
        }
        // Within single quotes only the quote itself is special: it closes, is escaped, and reopens.
        line += '\'';
        for (const char c : word)
            line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += '\'';
    }
    return line;
}

void LoadPictureFile(TOpenDialog& dialog, TPictureImage& image) {
    if (dialog.Execute())
        CurrentFileName = dialog.FileName();
    image.Load(CurrentFileName);
}

void OpenPictureFile(TOpenDialog& dialog, TPictureImage& image, const std::string& fileName) {
    dialog.SetFileName(fileName);
    CurrentFileName = fileName;
    image.Load(CurrentFileName);
}
