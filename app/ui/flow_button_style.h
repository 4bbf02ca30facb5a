#pragma once

#include "app/ui/styled_button.h"

namespace corvelle {

// The buttons of the export flow: semibold 13 px (large) or 12.5 px text, padded 16 or 13, exactly
// `height` high, radius 8. Primary buttons are accent-filled (0.8 pressed, 0.4 disabled) with an
// accent border; neutral ones are controlFill (raisedHigh while pressed) with a controlBorder border
// and do not change when disabled. Large buttons draw no border.
class FlowButtonStyle : public ButtonStyle {
public:
    FlowButtonStyle(bool primary, bool large, double height)
        : m_primary(primary)
        , m_large(large)
        , m_height(height)
    {
    }

    bool primary() const { return m_primary; }
    bool large() const { return m_large; }
    double height() const { return m_height; }

    QFont font() const override;
    QColor foreground(const ButtonState &state) const override;
    QSizeF frameSize(const QSizeF &label) const override;
    void paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &state) const override;
    double ringRadius() const override { return 8; }

private:
    bool m_primary;
    bool m_large;
    double m_height;
};

} // namespace corvelle
