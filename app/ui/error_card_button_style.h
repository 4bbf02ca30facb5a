#pragma once

#include "app/ui/button_label.h"
#include "app/ui/styled_button.h"

namespace corvelle {

// The buttons of an error card: one line of 12 px semibold padded 12 on each side, 28 high, radius 7.
// Primary: accent fill (0.8 while pressed) with an accent border; secondary: #222229 (#2A2A32 while
// pressed) with a #2C2C35 border. The border stays the same when pressed.
class ErrorCardButtonStyle : public ButtonStyle {
public:
    static constexpr double height = 28;

    explicit ErrorCardButtonStyle(bool primary)
        : m_primary(primary)
    {
    }
    bool primary() const { return m_primary; }

    QFont font() const override;
    QColor foreground(const ButtonState &state) const override;
    QSizeF frameSize(const QSizeF &label) const override;
    void paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &state) const override;

private:
    bool m_primary;
};

// A small crosshair marking the button that opens the system settings: a ring of radius 3u about the
// centre and four ticks on the centre lines, stroked 2u wide with round caps, u = width / 24 (the glyph
// assumes a square and scales by the width only). Nothing is filled.
namespace SettingsTargetGlyph {

void paint(QPainter &painter, const QRectF &rect, const QColor &foreground);
// The glyph as a label icon of `side` × `side` px.
LabelIcon icon(double side = 12);

} // namespace SettingsTargetGlyph
} // namespace corvelle
