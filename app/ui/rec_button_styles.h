#pragma once

#include "app/ui/styled_button.h"

namespace corvelle {

// The record setup screen's buttons share their text: one line at its ideal width, 12.5 px semibold,
// padded 13 on each side (the button is the label's width plus 26), radius 8, no animation.

// Accent-filled: 0.8 while pressed, 1.0 enabled, 0.4 disabled.
class RecPrimaryButtonStyle : public ButtonStyle {
public:
    explicit RecPrimaryButtonStyle(double height)
        : m_height(height)
    {
    }
    QFont font() const override;
    QColor foreground(const ButtonState &state) const override;
    QSizeF frameSize(const QSizeF &label) const override;
    void paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &state) const override;
    double ringRadius() const override { return 8; }

private:
    double m_height;
};

// Dark filled with a #2C2C35 border: #2A2A32 while pressed or hovered, else #222229.
class RecSecondaryButtonStyle : public ButtonStyle {
public:
    explicit RecSecondaryButtonStyle(double height)
        : m_height(height)
    {
    }
    QFont font() const override;
    QColor foreground(const ButtonState &state) const override;
    QSizeF frameSize(const QSizeF &label) const override;
    void paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &state) const override;
    double ringRadius() const override { return 8; }

private:
    double m_height;
};

// Borderless, 32 high: white at 6 % while pressed or hovered, else clear.
class RecGhostButtonStyle : public ButtonStyle {
public:
    static constexpr double height = 32;
    QFont font() const override;
    QColor foreground(const ButtonState &state) const override;
    QSizeF frameSize(const QSizeF &label) const override;
    void paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &state) const override;
    double ringRadius() const override { return 8; }
};

} // namespace corvelle
