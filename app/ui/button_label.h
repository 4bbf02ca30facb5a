#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;

namespace corvelle {

// A small picture that follows a label's text: a symbol, a code-drawn icon or anything else that can
// paint itself into a rect in the colour the surrounding style gives.
struct LabelIcon {
    QSizeF size;
    std::function<void(QPainter &painter, const QRectF &rect, const QColor &foreground)> paint;

    bool isNull() const { return !paint || size.isEmpty(); }

    // A symbol of the Symbols table in a square `side` px wide, tinted with the foreground colour.
    static LabelIcon symbol(const QString &name, double side);
};

// The content of a styled button: a one-line title and an optional icon after it. The button style
// supplies the font and the colour; the label only knows what to show and how far apart.
struct ButtonLabel {
    QString title;
    LabelIcon icon;
    double spacing = 6; // between title and icon, only when there is an icon
};

// Lays a label out as a row, vertically centred: the title at its ideal size on one line (never cut
// or wrapped), then, `spacing` px after it, the icon.
namespace TrailingIconLabelStyle {

constexpr double spacing = 6;

QSizeF size(const ButtonLabel &label, const QFont &font);
// Draws the label centred in `rect`.
void paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const QFont &font, const QColor &color);

} // namespace TrailingIconLabelStyle
} // namespace corvelle
