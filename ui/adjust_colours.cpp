/*
 * Builds the dialog's three rows and keeps each slider in step with its number field. A change to
 * either half is copied to the other under settingValues_, then Changed passes all three values to
 * OnChange. Reset and Cancel go through SetValues, which writes the rows with the handlers muted
 * and reports once at the end. The number fields, not the sliders, supply the result.
 */
#include "adjust_colours.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

TAdjustColoursDialog::TAdjustColoursDialog(QWidget* parent, TValues start) : QDialog(parent), start_(start) {
    setWindowTitle(QStringLiteral("Adjust Colours"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    brightness_ = AddRow(grid, 0, QStringLiteral("&Brightness"), -100, 100, start.brightness, 0, 1);
    contrast_ = AddRow(grid, 1, QStringLiteral("&Contrast"), -100, 100, start.contrast, 0, 1);
    gamma_ = AddRow(grid, 2, QStringLiteral("&Gamma"), 0.1, 10, start.gamma, 2, 100);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Reset | QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Reset gives the neutral 0, 0 and 1, not the values the dialog opened with; those come back
    // through reject.
    connect(buttons->button(QDialogButtonBox::Reset), &QPushButton::clicked, this,
            [this] { SetValues(TValues{}); });
}

TAdjustColoursDialog::TRow TAdjustColoursDialog::AddRow(QGridLayout* grid, int row, const QString& caption,
                                                        double low, double high, double value, int decimals,
                                                        double scale) {
    auto* label = new QLabel(caption);
    auto* slider = new QSlider(Qt::Horizontal);
    // The slider holds value * scale in whole steps: gamma's 0.1 to 10 at scale 100 becomes 10 to
    // 1000. Rounding matters, since 0.29 * 100 falls just under 29 in a double and a bare cast
    // would give 28.
    slider->setRange(static_cast<int>(std::lround(low * scale)), static_cast<int>(std::lround(high * scale)));
    slider->setValue(static_cast<int>(std::lround(value * scale)));
    slider->setMinimumWidth(180);
    auto* number = new QDoubleSpinBox;
    number->setRange(low, high);
    number->setDecimals(decimals);
    number->setSingleStep(decimals == 0 ? 1 : 0.05);
    number->setValue(value);
    label->setBuddy(slider);
    grid->addWidget(label, row, 0);
    grid->addWidget(slider, row, 1);
    grid->addWidget(number, row, 2);
    // Connected after the starting values are set, so building a row reports nothing.
    connect(slider, &QSlider::valueChanged, this, [this, number, scale](int v) {
        if (settingValues_)
            return;
        // Without the flag, setting the field would run its own handler and report the same change
        // twice.
        settingValues_ = true;
        number->setValue(v / scale);
        settingValues_ = false;
        Changed();
    });
    connect(number, &QDoubleSpinBox::valueChanged, this, [this, slider, scale](double v) {
        if (settingValues_)
            return;
        settingValues_ = true;
        slider->setValue(static_cast<int>(std::lround(v * scale)));
        settingValues_ = false;
        Changed();
    });
    return {slider, number};
}

TAdjustColoursDialog::TValues TAdjustColoursDialog::Values() const {
    return {brightness_.number->value(), contrast_.number->value(), gamma_.number->value()};
}

void TAdjustColoursDialog::SetValues(const TValues& values) {
    settingValues_ = true;
    for (auto [row, value, scale] :
         {std::tuple{brightness_, values.brightness, 1.0}, std::tuple{contrast_, values.contrast, 1.0},
          std::tuple{gamma_, values.gamma, 100.0}}) {
        row.number->setValue(value);
        row.slider->setValue(static_cast<int>(std::lround(value * scale)));
    }
    settingValues_ = false;
    Changed();
}

void TAdjustColoursDialog::Changed() {
    if (OnChange)
        OnChange(Values());
}

// Escape and closing the window also arrive here through QDialog. The opening values go out
// through OnChange before the dialog closes, which undoes what was applied live.
void TAdjustColoursDialog::reject() {
    SetValues(start_);
    QDialog::reject();
}
