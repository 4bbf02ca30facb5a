#pragma once

#include <QImage>
#include <QSizeF>
#include <QWidget>

namespace corvelle {

class RecordLight;
class ReduceMotion;

// The application's own brand pictures, drawn from SVG sources built into the program and rastered
// once per pixel size.
namespace BrandAssets {

enum class Asset {
    wordmark, // "Wendlow" in white strokes, about 4.6 times as wide as high
    brandTile, // the square tile the record light sits on
};

// Width over height of the asset's picture.
double aspectRatio(Asset asset);
// The asset fitted, aspect kept, into `size` (device-independent pixels) at `dpr`: an image of the
// fitted size whose devicePixelRatio is `dpr`. Null for an empty or oversized request.
QImage image(Asset asset, QSizeF size, double dpr);
QByteArray svg(Asset asset);

} // namespace BrandAssets

// The brand mark: the "BrandTile" picture with the record light (0.13 of its side) on its centre,
// always square and centred in the widget. Sizes in use: 22 in the top bar (still), 60 on the welcome
// page and 96 in the About window (pulsing). Transparent to input.
class AppMark : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool pulsing READ pulsing WRITE setPulsing NOTIFY pulsingChanged)

public:
    static constexpr double lightFraction = 0.13;

    explicit AppMark(bool pulsing = false, QWidget *parent = nullptr, ReduceMotion *reduceMotion = nullptr);

    bool pulsing() const;
    void setPulsing(bool pulsing);
    RecordLight &light() const { return *m_light; }
    // The square the tile fills (widget coordinates).
    QRectF markRect() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }

Q_SIGNALS:
    void pulsingChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    RecordLight *m_light = nullptr;
};

} // namespace corvelle
