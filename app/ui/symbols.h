#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

namespace corvelle {

// The symbols the views name ("film", "chevron.down", ...), drawn from the Adwaita symbolic icons
// (the few the theme has no fitting picture of are painted by our own paths): one table maps each name
// to an icon file, which is rastered with the core's SVG rasterer (Qt's SVG
// plugin is not part of the build) and tinted with the view's colour. Results are cached by name,
// size and colour; any thread may ask.
namespace Symbols {

// Every symbol name of the table.
QStringList names();

// The icon file of a symbol; empty for a painted one and for a name the table does not know.
QString iconPath(const QString &name);

// The symbol drawn into a transparent square `side` device-independent pixels wide (at
// `devicePixelRatio`), every drawn pixel in `tint` with the icon's coverage as alpha. A null image for
// an unknown name, a missing icon file or a side below 1.
QImage image(const QString &name, double side, const QColor &tint, double devicePixelRatio = 1);

} // namespace Symbols
} // namespace corvelle
