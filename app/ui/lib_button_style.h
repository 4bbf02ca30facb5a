#pragma once

#include "app/ui/styled_button.h"

namespace corvelle {

// The library's button: `fontSize` semibold, padded 12, exactly `height` high, radius 8 above 28 px
// and 7 at 28 or below. Fill: accent for primary (0.8 while pressed), else accentWash when active,
// else raisedHigh when hovered, else LibPalette.button; border accent for primary or active, else
// buttonStroke. A pressed button of any kind is drawn at 90 %.
class LibButtonStyle : public ButtonStyle {
public:
    LibButtonStyle(bool primary, bool active, double height, double fontSize)
        : m_primary(primary)
        , m_active(active)
        , m_height(height)
        , m_fontSize(fontSize)
    {
    }

    static double cornerRadius(double height) { return height > 28 ? 8 : 7; }

    QFont font() const override;
    QColor foreground(const ButtonState &state) const override;
    QSizeF frameSize(const QSizeF &label) const override;
    void paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &state) const override;
    double ringRadius() const override { return cornerRadius(m_height); }
    double opacity(const ButtonState &state) const override { return state.pressed ? 0.9 : 1.0; }

private:
    bool m_primary;
    bool m_active;
    double m_height;
    double m_fontSize;
};

} // namespace corvelle
