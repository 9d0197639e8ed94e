#pragma once

#include <QDialog>

#include <functional>

class QDoubleSpinBox;
class QSlider;

// Brightness, contrast and gamma, each a slider with a number field. Every change is handed to
// OnChange at once, so the box follows live; Cancel hands back the values the dialog opened with.
class TAdjustColoursDialog : public QDialog {
public:
    struct TValues {
        double brightness = 0;
        double contrast = 0;
        double gamma = 1;
    };

    TAdjustColoursDialog(QWidget* parent, TValues start);
    std::function<void(const TValues&)> OnChange;
    TValues Values() const;

    void reject() override;

private:
    // One row: the slider's whole steps are `scale` steps of the number.
    struct TRow {
        QSlider* slider;
        QDoubleSpinBox* number;
    };
    TRow AddRow(class QGridLayout* grid, int row, const QString& caption, double low, double high,
                double value, int decimals, double scale);
    void SetValues(const TValues& values);
    void Changed();

    TValues start_;
    TRow brightness_{}, contrast_{}, gamma_{};
    bool settingValues_ = false;
};
