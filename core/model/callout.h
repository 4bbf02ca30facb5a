#pragma once

#include "core/model/enum_strings.h"
#include "core/model/geometry.h"
#include "core/model/rgba.h"
#include "core/model/time_range.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace corvelle {

enum class TextSize { small, medium, large };
template <> struct EnumTraits<TextSize> {
    static constexpr std::array cases { TextSize::small, TextSize::medium, TextSize::large };
    static constexpr std::array raw { "small", "medium", "large" };
};
QString title(TextSize size);
// Font size in points at the 1080-pixel reference.
double points(TextSize size);

enum class TextWeight { regular, semibold, bold };
template <> struct EnumTraits<TextWeight> {
    static constexpr std::array cases { TextWeight::regular, TextWeight::semibold, TextWeight::bold };
    static constexpr std::array raw { "regular", "semibold", "bold" };
};
QString title(TextWeight weight);

enum class TextBackground { none, pill, box };
template <> struct EnumTraits<TextBackground> {
    static constexpr std::array cases { TextBackground::none, TextBackground::pill, TextBackground::box };
    static constexpr std::array raw { "none", "pill", "box" };
};
QString title(TextBackground background);

enum class ShapeKind { box, circle, arrow, spotlight, blur };
template <> struct EnumTraits<ShapeKind> {
    static constexpr std::array cases { ShapeKind::box, ShapeKind::circle, ShapeKind::arrow,
        ShapeKind::spotlight, ShapeKind::blur };
    static constexpr std::array raw { "box", "circle", "arrow", "spotlight", "blur" };
};
QString title(ShapeKind kind);

enum class ShapeFill { none, tint, dimRest };
template <> struct EnumTraits<ShapeFill> {
    static constexpr std::array cases { ShapeFill::none, ShapeFill::tint, ShapeFill::dimRest };
    static constexpr std::array raw { "none", "tint", "dimRest" };
};
QString title(ShapeFill fill);

enum class ShapeLine { thin, bold };
template <> struct EnumTraits<ShapeLine> {
    static constexpr std::array cases { ShapeLine::thin, ShapeLine::bold };
    static constexpr std::array raw { "thin", "bold" };
};
QString title(ShapeLine line);
// Outline width in pixels at the 1080-pixel reference.
double width(ShapeLine line);

// Pickers never list callout kinds; the case list exists for the coder only.
enum class CalloutKind { text, shape };
template <> struct EnumTraits<CalloutKind> {
    static constexpr std::array cases { CalloutKind::text, CalloutKind::shape };
    static constexpr std::array raw { "text", "shape" };
};

// A named text look; callouts refer to it by id, the keystroke and caption overlays by name.
// Strict record. Nothing keeps ids or names of a style list unique: lookups take the first match.
struct TextStyleDef {
    QUuid id;
    QString name;
    QString font;
    TextSize size = TextSize::medium;
    TextWeight weight = TextWeight::regular;
    RGBA color;
    TextBackground background = TextBackground::none;
    RGBA backgroundColor;

    // The built-in styles "Title", "Label" and "Caption" with fixed ids ending A1, A2, A3.
    static const QList<TextStyleDef> &defaults();

    static TextStyleDef fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const TextStyleDef &) const = default;
};

// A named shape look. Strict record.
struct ShapeStyleDef {
    QUuid id;
    QString name;
    ShapeKind shape = ShapeKind::box;
    ShapeLine line = ShapeLine::bold;
    RGBA color;
    ShapeFill fill = ShapeFill::none;

    // The five built-in shape styles with fixed ids ending B1 to B5.
    static const QList<ShapeStyleDef> &defaults();

    static ShapeStyleDef fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const ShapeStyleDef &) const = default;
};

// The effective look of a text callout; never stored.
struct ResolvedText {
    QString font;
    TextSize size = TextSize::medium;
    TextWeight weight = TextWeight::regular;
    RGBA color;
    TextBackground background = TextBackground::none;
    RGBA backgroundColor;

    bool operator==(const ResolvedText &) const = default;
};

// The effective look of a shape callout; never stored.
struct ResolvedShape {
    ShapeKind shape = ShapeKind::box;
    ShapeLine line = ShapeLine::bold;
    RGBA color;
    ShapeFill fill = ShapeFill::none;

    bool operator==(const ResolvedShape &) const = default;
};

// A text or shape annotation shown from start to end (source seconds) in rect (0..1, top-left
// origin). It names a style and may override a few of its properties. Tolerant record; a default
// constructed callout holds the values a reader gives to missing keys, except for the null id.
struct Callout {
    QUuid id;
    CalloutKind kind = CalloutKind::text;
    double start = 0;
    double end = 5;
    Rect rect { 0.4, 0.4, 0.2, 0.12 };
    QString text;
    std::optional<QUuid> textStyleID;
    std::optional<QUuid> shapeStyleID;
    std::optional<TextSize> sizeOverride;
    std::optional<RGBA> colorOverride;
    std::optional<ShapeLine> lineOverride;
    std::optional<ShapeFill> fillOverride;
    // "none", "fade" or "pop"; the renderer treats any other text as "fade".
    QString animation = QStringLiteral("fade");
    // Bundle-relative "svg/<UUID>.svg"; such a callout is drawn from the SVG alone.
    std::optional<QString> svgFile;

    Callout() = default;
    // Overrides absent, animation "fade", no SVG; start and end are kept as given.
    Callout(QUuid id, CalloutKind kind, double start, double end, Rect rect, QString text,
        std::optional<QUuid> textStyleID, std::optional<QUuid> shapeStyleID);

    bool isVisible(double t) const { return start <= t && t < end; }
    TimeRange range() const { return TimeRange(start, end); }

    // First style with the callout's id, else the list's first, else the built-in "Label".
    ResolvedText resolvedText(const QList<TextStyleDef> &styles) const;
    // First style with the callout's id, else the list's first, else the built-in "Highlight box".
    ResolvedShape resolvedShape(const QList<ShapeStyleDef> &styles) const;

    // Tolerant; a non-text svgFile reads as absent instead of failing.
    static Callout fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;

    // Rects compare as standardised rectangles (negative sizes flipped).
    bool operator==(const Callout &other) const;
};

} // namespace corvelle
