/*
 * Supplies the display names and reference sizes of the callout enums, the built-in styles, and
 * the JSON form of styles and callouts. A callout stores only style ids and optional overrides;
 * its look is worked out on request by picking a style from the caller's list and laying the
 * overrides over it. Editing a style in that list therefore shows up in the callouts that use it,
 * except where they override the property. Style readers require every key, while the callout
 * reader fills in what is missing.
 */
#include "core/model/callout.h"

#include "core/model/json_record.h"

#include <cstdlib>

namespace corvelle {

QString title(TextSize size)
{
    // There is no default label, so compilers that check enum switches can warn when a new
    // enumerator has no case. The return after the switch is reached only by a value outside the
    // enum and gives a null string; the other switches on enums here follow the same pattern.
    switch (size) {
    case TextSize::small:
        return QStringLiteral("S");
    case TextSize::medium:
        return QStringLiteral("M");
    case TextSize::large:
        return QStringLiteral("L");
    }
    return {};
}

double points(TextSize size)
{
    switch (size) {
    case TextSize::small:
        return 26;
    case TextSize::medium:
        return 38;
    case TextSize::large:
        return 56;
    }
    // Same as medium, so a value outside the enum still gives a usable font size instead of zero.
    return 38;
}

QString title(TextWeight weight)
{
    switch (weight) {
    case TextWeight::regular:
        return QStringLiteral("Regular");
    case TextWeight::semibold:
        return QStringLiteral("Semibold");
    case TextWeight::bold:
        return QStringLiteral("Bold");
    }
    return {};
}

QString title(TextBackground background)
{
    switch (background) {
    case TextBackground::none:
        return QStringLiteral("None");
    case TextBackground::pill:
        return QStringLiteral("Pill");
    case TextBackground::box:
        return QStringLiteral("Box");
    }
    return {};
}

QString title(ShapeKind kind)
{
    switch (kind) {
    case ShapeKind::box:
        return QStringLiteral("Box");
    case ShapeKind::circle:
        return QStringLiteral("Circle");
    case ShapeKind::arrow:
        return QStringLiteral("Arrow");
    case ShapeKind::spotlight:
        return QStringLiteral("Spotlight");
    case ShapeKind::blur:
        return QStringLiteral("Blur box");
    }
    return {};
}

QString title(ShapeFill fill)
{
    switch (fill) {
    case ShapeFill::none:
        return QStringLiteral("None");
    case ShapeFill::tint:
        return QStringLiteral("Tint");
    case ShapeFill::dimRest:
        return QStringLiteral("Dim the rest");
    }
    return {};
}

QString title(ShapeLine line)
{
    // Everything but thin counts as bold, both here and in width(), and no compiler warning will
    // point at these two functions when a line kind is added.
    return line == ShapeLine::thin ? QStringLiteral("Thin") : QStringLiteral("Bold");
}

double width(ShapeLine line)
{
    return line == ShapeLine::thin ? 3.0 : 7.0;
}

namespace {

QUuid fixedId(const char *text)
{
    // The texts are constants of this file; a typo must not slip through as a null id.
    const QUuid id = QUuid::fromString(QLatin1String(text));
    // QUuid::fromString reports malformed text only by returning a null id. The abort works in
    // release builds too, and strikes on the first call of the defaults() that holds the bad text.
    if (id.isNull())
        std::abort();
    return id;
}

// Shared by the Title and Caption styles. Title draws no background but still carries the colour,
// because backgroundColor is stored whatever the background kind is.
const RGBA darkBox { 0.07, 0.07, 0.09, 0.92 };

} // namespace

const QList<TextStyleDef> &TextStyleDef::defaults()
{
    // Built once on the first call, which C++ makes thread-safe, and kept until the program ends,
    // so references into the list stay valid. The order matters: resolvedText() takes the entry at
    // index 1 as its last resort. The ids matter as well, since stored callouts refer to styles by
    // id and would no longer match an entry whose id had changed.
    static const QList<TextStyleDef> styles {
        { fixedId("00000000-0000-0000-0000-0000000000A1"), QStringLiteral("Title"), QStringLiteral("SF Pro"),
            TextSize::large, TextWeight::bold, RGBA::white(), TextBackground::none, darkBox },
        { fixedId("00000000-0000-0000-0000-0000000000A2"), QStringLiteral("Label"), QStringLiteral("SF Pro"),
            TextSize::medium, TextWeight::semibold, RGBA::fromHex(QStringLiteral("#111111"), 1),
            TextBackground::pill, RGBA::white() },
        { fixedId("00000000-0000-0000-0000-0000000000A3"), QStringLiteral("Caption"),
            QStringLiteral("SF Pro"), TextSize::small, TextWeight::regular, RGBA::white(),
            TextBackground::box, darkBox },
    };
    return styles;
}

const QList<ShapeStyleDef> &ShapeStyleDef::defaults()
{
    // The first entry is the last resort of resolvedShape(), so a new style should not be put
    // before it.
    static const QList<ShapeStyleDef> styles {
        { fixedId("00000000-0000-0000-0000-0000000000B1"), QStringLiteral("Highlight box"), ShapeKind::box,
            ShapeLine::bold, RGBA::fromHex(QStringLiteral("#F2C94C"), 1), ShapeFill::none },
        { fixedId("00000000-0000-0000-0000-0000000000B2"), QStringLiteral("Circle"), ShapeKind::circle,
            ShapeLine::bold, RGBA::fromHex(QStringLiteral("#F2C94C"), 1), ShapeFill::none },
        { fixedId("00000000-0000-0000-0000-0000000000B3"), QStringLiteral("Arrow"), ShapeKind::arrow,
            ShapeLine::bold, RGBA::fromHex(QStringLiteral("#EB5757"), 1), ShapeFill::none },
        { fixedId("00000000-0000-0000-0000-0000000000B4"), QStringLiteral("Spotlight"), ShapeKind::spotlight,
            ShapeLine::thin, RGBA::white(), ShapeFill::dimRest },
        { fixedId("00000000-0000-0000-0000-0000000000B5"), QStringLiteral("Blur box"), ShapeKind::blur,
            ShapeLine::thin, RGBA::white(), ShapeFill::none },
    };
    return styles;
}

TextStyleDef TextStyleDef::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    // Aggregate initialisation, so the values must stand in the member order of the struct. Name
    // and font are both strings, and swapping them would still compile. Braces evaluate from left
    // to right, so the keys are read in this order.
    return { r.required<QUuid>("id"), r.required<QString>("name"), r.required<QString>("font"),
        r.required<TextSize>("size"), r.required<TextWeight>("weight"), r.required<RGBA>("color"),
        r.required<TextBackground>("background"), r.required<RGBA>("backgroundColor") };
}

QJsonObject TextStyleDef::toJson() const
{
    return RecordWriter()
        .put("id", id)
        .put("name", name)
        .put("font", font)
        .put("size", size)
        .put("weight", weight)
        .put("color", color)
        .put("background", background)
        .put("backgroundColor", backgroundColor)
        .object();
}

ShapeStyleDef ShapeStyleDef::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    return { r.required<QUuid>("id"), r.required<QString>("name"), r.required<ShapeKind>("shape"),
        r.required<ShapeLine>("line"), r.required<RGBA>("color"), r.required<ShapeFill>("fill") };
}

QJsonObject ShapeStyleDef::toJson() const
{
    return RecordWriter()
        .put("id", id)
        .put("name", name)
        .put("shape", shape)
        .put("line", line)
        .put("color", color)
        .put("fill", fill)
        .object();
}

Callout::Callout(QUuid id, CalloutKind kind, double start, double end, Rect rect, QString text,
    std::optional<QUuid> textStyleID, std::optional<QUuid> shapeStyleID)
    : id(id)
    , kind(kind)
    , start(start)
    , end(end)
    , rect(rect)
    , text(std::move(text))
    , textStyleID(textStyleID)
    , shapeStyleID(shapeStyleID)
{
}

namespace {

// Returns a reference into the list or to the fallback itself, so both must outlive its use; the
// two callers copy the fields out before they return. An id that matches nothing is treated like
// an absent one: in a list of A and B, the id of a removed style C gives A. The fallback counts
// only when the list is empty.
template <typename Style>
const Style &chooseStyle(const QList<Style> &styles, const std::optional<QUuid> &id, const Style &fallback)
{
    if (id) {
        for (const Style &style : styles) {
            if (style.id == *id)
                return style;
        }
    }
    return styles.isEmpty() ? fallback : styles.first();
}

} // namespace

ResolvedText Callout::resolvedText(const QList<TextStyleDef> &styles) const
{
    const TextStyleDef &style = chooseStyle(styles, textStyleID, TextStyleDef::defaults().at(1));
    // Only size and colour can be overridden. A callout using the built-in Label with a
    // sizeOverride of large goes from 38 to 56 points and stays semibold on a pill.
    return { style.font, sizeOverride.value_or(style.size), style.weight, colorOverride.value_or(style.color),
        style.background, style.backgroundColor };
}

ResolvedShape Callout::resolvedShape(const QList<ShapeStyleDef> &styles) const
{
    const ShapeStyleDef &style = chooseStyle(styles, shapeStyleID, ShapeStyleDef::defaults().at(0));
    // The kind of shape comes from the style alone. The built-in Arrow with a lineOverride of thin
    // is still a red arrow, with a width of 3 instead of 7.
    return { style.shape, lineOverride.value_or(style.line), colorOverride.value_or(style.color),
        fillOverride.value_or(style.fill) };
}

Callout Callout::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    Callout c;
    // A callout stored without an id gets a new random one at each reading, so two readings of the
    // same JSON compare as different. Once written by toJson(), the id stays.
    c.id = r.get<QUuid>("id", QUuid::createUuid());
    c.kind = r.get<CalloutKind>("kind", CalloutKind::text);
    c.start = r.get<double>("start", 0);
    // Must come after start has been read, because the fallback is five seconds after it: a start
    // of 12 with no end gives 17. An end that is present is kept as it stands, even if it lies
    // before start.
    c.end = r.get<double>("end", c.start + 5);
    c.rect = r.get<Rect>("rect", Rect { 0.4, 0.4, 0.2, 0.12 });
    c.text = r.get<QString>("text", QString());
    c.textStyleID = r.optional<QUuid>("textStyleID");
    c.shapeStyleID = r.optional<QUuid>("shapeStyleID");
    // The overrides have no fallback values here. Absent has to stay distinct from any real value,
    // or later changes to the style would no longer reach the callout.
    c.sizeOverride = r.optional<TextSize>("sizeOverride");
    c.colorOverride = r.optional<RGBA>("colorOverride");
    c.lineOverride = r.optional<ShapeLine>("lineOverride");
    c.fillOverride = r.optional<ShapeFill>("fillOverride");
    c.animation = r.get<QString>("animation", QStringLiteral("fade"));
    // Lenient: an svgFile that is not text is dropped instead of failing the project.
    const QJsonValue svg = r.value("svgFile");
    if (svg.isString())
        c.svgFile = svg.toString();
    return c;
}

QJsonObject Callout::toJson() const
{
    return RecordWriter()
        .put("id", id)
        .put("kind", kind)
        .put("start", start)
        .put("end", end)
        .put("rect", rect)
        .put("text", text)
        .put("textStyleID", textStyleID)
        .put("shapeStyleID", shapeStyleID)
        .put("sizeOverride", sizeOverride)
        .put("colorOverride", colorOverride)
        .put("lineOverride", lineOverride)
        .put("fillOverride", fillOverride)
        .put("animation", animation)
        .put("svgFile", svgFile)
        .object();
}

bool Callout::operator==(const Callout &other) const
{
    // Spelled out instead of defaulted because of the rect: x 0.6 with width -0.2 equals x 0.4
    // with width 0.2 when the rest agrees. A new member has to be added to this list by hand, or
    // changes to it will go unnoticed in comparisons. Times are compared exactly, with no
    // tolerance.
    return id == other.id && kind == other.kind && start == other.start && end == other.end
        && rect.standardized() == other.rect.standardized() && text == other.text
        && textStyleID == other.textStyleID && shapeStyleID == other.shapeStyleID
        && sizeOverride == other.sizeOverride && colorOverride == other.colorOverride
        && lineOverride == other.lineOverride && fillOverride == other.fillOverride
        && animation == other.animation && svgFile == other.svgFile;
}

} // namespace corvelle
