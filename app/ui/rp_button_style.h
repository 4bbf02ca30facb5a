#pragma once

#include "app/ui/styled_button.h"

namespace corvelle {

// The neutral panel button ("New style", "Choose…", "Delete style"): 11.5-px semibold #F4F4F6 text,
// padded 10 at the sides, 26 high, controlFill (raisedHigh while pressed) with a controlBorder border,
// radius 7. Disabled, only the text dims to 40 %.
class RPButtonStyle : public ButtonStyle {
public:
    static constexpr double height = 26;
    static constexpr double padding = 10;
    static constexpr double radius = 7;

    QFont font() const override;
    QColor foreground(const ButtonState &state) const override;
    QSizeF frameSize(const QSizeF &label) const override;
    void paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &state) const override;
};

// The accent text buttons of the panel ("Manage presets…", "Reset"): 11.5-px semibold in the accent.
std::shared_ptr<const ButtonStyle> accentTextButtonStyle();

} // namespace corvelle
