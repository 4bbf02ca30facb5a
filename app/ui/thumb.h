#pragma once

#include <QImage>
#include <QWidget>

namespace corvelle {

// The thumbnail tile of a clip or project: Theme.raised filling the rect the caller gives it and, once
// there is an image, the image scaled to fill the rect with its aspect kept, cut at the edges rather
// than letterboxed. The tile has no size of its own.
class Thumb : public QWidget
{
    Q_OBJECT

public:
    explicit Thumb(QWidget *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);

    // The part of an image of `imageSize` that fills `target` with the aspect kept, centred.
    static QRectF cropRect(const QSizeF &imageSize, const QSizeF &target);
    static void paint(QPainter &painter, const QRectF &rect, const QImage &image);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};

} // namespace corvelle
