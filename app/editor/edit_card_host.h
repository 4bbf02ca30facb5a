#pragma once

#include "app/document/timeline_selection.h"
#include "app/ui/popover.h"

#include <QPainterPath>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace corvelle {

class AppState;
class EditCardView;

// Where the edit card and its pointer go for a block's rect `anchor` in an area of `bounds`: centred on
// the block where the 8-pt side margins allow, the pointer's centre 22 pt clear of the card's corners,
// below the block when its bottom plus 344 stays under H - 6, else above in a frame max(minY - 3, 60)
// high. `cardHeight` is the card's real height, used only to stack card and pointer.
struct CardPlacement {
    static constexpr double cardWidth = 290;
    static constexpr double arrowWidth = 14;
    static constexpr double arrowHeight = 7;

    double x = 0;
    double arrowX = 0; // the pointer's centre from the card's left edge
    bool below = true;
    QRectF card;
    QRectF arrow;

    static CardPlacement compute(const QRectF &anchor, const QSizeF &bounds, double cardHeight);
    // The pointer's triangle in `rect`: its tip up (at the top edge's middle) or down.
    static QPainterPath arrowPath(const QRectF &rect, bool up);
};

// The floating edit card: an EditCardView 290 wide on a #222229 rounded panel (radius 12, #34343E
// border) with its pointer at the selected block, and the card's soft shadow under it. A child of the
// editor covering the whole area, masked to the card and the pointer so every other click reaches the
// views below; the shadow is a sibling below it that takes no mouse input.
class EditCardHost : public QWidget
{
    Q_OBJECT

public:
    EditCardHost(AppState &app, QWidget *parent);
    ~EditCardHost() override;

    // Shows the card for `selection` at `anchor` (in the parent's coordinates); none of either hides it.
    void present(const std::optional<TimelineSelection> &selection, const std::optional<QRectF> &anchor);
    EditCardView *card() const { return m_card; }
    const CardPlacement &placement() const { return m_placement; }
    QWidget *shadowLayer() const { return m_shadow; }
    // Places everything again for the parent's current size.
    void place();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    EditCardView *m_card;
    ShadowLayer *m_shadow;
    std::optional<QRectF> m_anchor;
    CardPlacement m_placement;
    QRect m_cardGeometry;
};

} // namespace corvelle
