#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QWidget>

class QPropertyAnimation;

namespace corvelle {

// The adaptive grid of the library screens: as many columns of 250 to 330 px as fit, 14 apart,
// centred; or one full-width column in the list form.
namespace TileGrid {

constexpr double spacing = 14;
constexpr double listSpacing = 6;
constexpr double minColumn = 250;
constexpr double maxColumn = 330;
constexpr int scrollMs = 300;

struct Metrics {
    int columns = 1;
    double columnWidth = 0;
    double left = 0;
};
Metrics grid(double width);

} // namespace TileGrid

class TileScrollArea;

// One painted widget for a whole list of tiles: it places them itself, paints only those the paint
// asks for and hit-tests them, so a library of hundreds of projects builds no widget per tile.
// Popups and rename fields are its children, above the tiles and scrolling with them.
class TileCanvas : public QWidget {
    Q_OBJECT

public:
    explicit TileCanvas(QWidget *parent = nullptr);

    int count() const { return m_count; }
    bool asList() const { return m_asList; }
    void setTiles(int count, bool asList);

    QRectF tileRect(int index) const;
    // The tile under a point, or -1.
    int tileAt(const QPointF &pos) const;
    // Sizes the canvas to the viewport's width and to the content's height (at least the viewport's).
    void relayout();
    // Scrolls so the tile's top is at the top of the visible area, in 0.3 s, eased in and out.
    void scrollToTile(int index);
    // Extra height below the last tile, for a popup that hangs beyond it.
    void setOverhang(double pixels);

    TileScrollArea *scrollArea() const;

protected:
    virtual double tileHeight(bool list, double width) const = 0;
    virtual void paintTile(QPainter &painter, int index, const QRectF &rect) = 0;
    void paintEvent(QPaintEvent *event) override;

private:
    double contentHeight() const;

    int m_count = 0;
    bool m_asList = false;
    double m_overhang = 0;
    QPointer<QPropertyAnimation> m_animation;
};

// The scroll area of a tile canvas: vertical only, the canvas following the viewport's width.
class TileScrollArea : public QScrollArea {
    Q_OBJECT

public:
    TileScrollArea(TileCanvas *canvas, QWidget *parent = nullptr);
    TileCanvas *canvas() const { return m_canvas; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    TileCanvas *m_canvas;
};

} // namespace corvelle
