#pragma once

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>

#include <memory>

// An image to paint a metafile's SVG on, whose engine cuts long geometry to a margin around the
// image before Qt's rasteriser sees it (which otherwise takes minutes on a few thousand long edges
// far outside the picture). Geometry within the margin, the usual case, passes unchanged.
class TClippedImage final : public QPaintDevice {
public:
    explicit TClippedImage(QImage& target);
    ~TClippedImage() override;
    QPaintEngine* paintEngine() const override { return engine_.get(); }

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QImage* target_;
    std::unique_ptr<QPaintEngine> engine_;
};
