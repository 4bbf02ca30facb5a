#pragma once

#include "app/ui/styled_button.h"

namespace corvelle {

// The compact accent button of cards and sheets ("Add", "Done"): white 12-px semibold text, padded
// 14, 28 high, accent fill at 0.8 while pressed, 0.4 when disabled; no border.
class AccentCompactButtonStyle : public ButtonStyle {
public:
    QFont font() const override;
    QColor foreground(const ButtonState &state) const override;
    QSizeF frameSize(const QSizeF &label) const override;
    void paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &state) const override;
    double ringRadius() const override { return 8; }
};

} // namespace corvelle
