/*
 * Translates between the Overlays tab's controls and the project data. Every binding made here
 * pairs a getter that looks its value up at call time with a setter that hands a small lambda to
 * the document, so setDocument() also retargets bindings that already exist. Which text and which
 * shape style is open lives in selText and selShape, outside the project. Adding a style selects
 * it and deleting one clears the selection. The style editors' bindings find their style by id on
 * each read, so they keep working when the lists are reordered.
 */
#include "app/inspector/overlays_bindings.h"

#include "app/document/project_document.h"
#include "app/ui/rp_slider.h"

namespace corvelle {

namespace {

// Gives project() something to refer to when there is no document. The object is a function-local
// static, built on first use and alive until the program ends, so the reference handed out does
// not dangle.
const Project &blankProject()
{
    static const Project project;
    return project;
}

RGBA opaque(const char *hex)
{
    return RGBA::fromHex(QString::fromLatin1(hex), 1);
}

// The controls' texts are the model's own titles, in the order the controls list the cases.
template <typename E> QStringList titlesOf(const QList<E> &cases)
{
    QStringList titles;
    titles.reserve(cases.size());
    // The enum type E picks the title() overload, so another enum can use this template once it
    // has one. The result keeps the order and length of `cases`, which lets one chip index address
    // both lists.
    for (E value : cases)
        titles << title(value);
    return titles;
}

} // namespace

OverlaysBindings::OverlaysBindings(ProjectDocument *document)
    : m_document(document)
{
}

void OverlaysBindings::setDocument(ProjectDocument *document)
{
    // The selections stay as they were. OverlaysTab::setDocument() calls clearSelections() right
    // after this, because the selected ids come from the previous document's lists.
    m_document = document;
}

const Project &OverlaysBindings::project() const
{
    // m_document is a QPointer, so it turns null by itself when the document is destroyed, and
    // reads then fall back to the blank project. Don't keep the returned reference across a change
    // of document.
    return m_document ? m_document->project() : blankProject();
}

// Cursor.

const QList<CursorKind> &OverlaysBindings::cursorKinds()
{
    // This is also the tile order: CursorKindTiles uses a tile's index as the index into this
    // list, both when painting and when handling a click.
    static const QList<CursorKind> kinds { CursorKind::arrow, CursorKind::arrowWhite, CursorKind::dot,
        CursorKind::hidden };
    return kinds;
}

QString OverlaysBindings::cursorKindTitle(CursorKind kind)
{
    return title(kind);
}

// The pattern of the project-wide bindings below. The lambdas capture `this`, so this object has
// to outlive each control that holds a binding. The setter copies the new value into the edit and
// changes only its own field of the style it is given. m_document is tested at the moment of the
// call, since it may have been replaced or destroyed after the binding was made.
Binding<CursorKind> OverlaysBindings::cursorKind()
{
    const QString key = QStringLiteral("cursor.kind");
    return { [this] { return project().cursor.kind; },
        [this, key](const CursorKind &kind) {
            if (m_document)
                m_document->editCursor(key, [kind](CursorStyle &c) { c.kind = kind; });
        },
        key };
}

Binding<double> OverlaysBindings::cursorSize()
{
    const QString key = QStringLiteral("cursor.size");
    return { [this] { return project().cursor.size; },
        [this, key](const double &value) {
            if (m_document)
                m_document->editCursor(key, [value](CursorStyle &c) { c.size = value; });
        },
        key };
}

// The project keeps smoothing as a fraction while the slider works in percent, so both directions
// must scale by the same factor: a stored 0.6 reads as 60, and setting 45 stores 0.45.
Binding<double> OverlaysBindings::smoothing()
{
    const QString key = QStringLiteral("cursor.smooth");
    return { [this] { return project().cursor.smoothing * 100; },
        [this, key](const double &value) {
            if (m_document)
                m_document->editCursor(key, [value](CursorStyle &c) { c.smoothing = value / 100; });
        },
        key };
}

Binding<bool> OverlaysBindings::hideWhenIdle()
{
    const QString key = QStringLiteral("cursor.idle");
    return { [this] { return project().cursor.hideWhenIdle; },
        [this, key](const bool &on) {
            if (m_document)
                m_document->editCursor(key, [on](CursorStyle &c) { c.hideWhenIdle = on; });
        },
        key };
}

Binding<double> OverlaysBindings::idleDelay()
{
    const QString key = QStringLiteral("cursor.delay");
    return { [this] { return project().cursor.idleDelay; },
        [this, key](const double &value) {
            if (m_document)
                m_document->editCursor(key, [value](CursorStyle &c) { c.idleDelay = value; });
        },
        key };
}

bool OverlaysBindings::showsIdleDelay() const
{
    // Decides whether the delay slider is visible. The stored idleDelay is untouched while the
    // slider is hidden, so switching the toggle back on brings up the earlier delay.
    return project().cursor.hideWhenIdle;
}

QString OverlaysBindings::sizeText(double value)
{
    // Rounds for display only: a size of 1.46 shows as 1.5× while the project keeps 1.46.
    // asprintf() reads its format as UTF-8, which the × sign depends on.
    return QString::asprintf("%.1f×", value);
}

QString OverlaysBindings::smoothingText(double value)
{
    return formatWhole(value, QStringLiteral("%"));
}

QString OverlaysBindings::delayText(double value)
{
    return QString::asprintf("%.1fs", value);
}

// Click effect.

const QList<ClickEffect> &OverlaysBindings::clickEffects()
{
    static const QList<ClickEffect> effects { ClickEffect::none, ClickEffect::ripple, ClickEffect::circle };
    return effects;
}

QStringList OverlaysBindings::clickEffectTitles()
{
    // Written out by hand instead of going through titlesOf(), so it must be kept in step with
    // clickEffects(): index 1 has to be the ripple in both lists.
    return { QStringLiteral("None"), QStringLiteral("Ripple"), QStringLiteral("Circle") };
}

Binding<ClickEffect> OverlaysBindings::clickEffect()
{
    const QString key = QStringLiteral("cursor.click");
    return { [this] { return project().cursor.clickEffect; },
        [this, key](const ClickEffect &effect) {
            if (m_document)
                m_document->editCursor(key, [effect](CursorStyle &c) { c.clickEffect = effect; });
        },
        key };
}

Binding<RGBA> OverlaysBindings::clickColor()
{
    const QString key = QStringLiteral("cursor.ccolor");
    return { [this] { return project().cursor.clickColor; },
        [this, key](const RGBA &color) {
            if (m_document)
                m_document->editCursor(key, [color](CursorStyle &c) { c.clickColor = color; });
        },
        key };
}

bool OverlaysBindings::showsClickColor() const
{
    return project().cursor.clickEffect != ClickEffect::none;
}

const QList<RGBA> &OverlaysBindings::clickColors()
{
    static const QList<RGBA> colors { opaque("#7B61FF"), opaque("#FFFFFF"), opaque("#1B1B22"),
        opaque("#FFC542") };
    return colors;
}

// Keystrokes.

Binding<bool> OverlaysBindings::keystrokes()
{
    const QString key = QStringLiteral("edits.ks");
    return { [this] { return project().edits.keystrokes.enabled; },
        [this, key](const bool &on) {
            if (m_document)
                m_document->editEdits(key, [on](Edits &e) { e.keystrokes.enabled = on; });
        },
        key };
}

Binding<KeystrokeMode> OverlaysBindings::keystrokeMode()
{
    const QString key = QStringLiteral("edits.ks");
    return { [this] { return project().edits.keystrokes.mode; },
        [this, key](const KeystrokeMode &mode) {
            if (m_document)
                m_document->editEdits(key, [mode](Edits &e) { e.keystrokes.mode = mode; });
        },
        key };
}

Binding<VerticalSide> OverlaysBindings::keystrokePosition()
{
    const QString key = QStringLiteral("edits.ks");
    return { [this] { return project().edits.keystrokes.position; },
        [this, key](const VerticalSide &side) {
            if (m_document)
                m_document->editEdits(key, [side](Edits &e) { e.keystrokes.position = side; });
        },
        key };
}

Binding<QString> OverlaysBindings::keystrokeStyle()
{
    const QString key = QStringLiteral("edits.ks");
    // The project refers to the keystroke style by name, not by id. The getter returns the stored
    // name as it is, without looking it up among the text styles.
    return { [this] { return project().edits.keystrokes.style; },
        [this, key](const QString &name) {
            if (m_document)
                m_document->editEdits(key, [name](Edits &e) { e.keystrokes.style = name; });
        },
        key };
}

QStringList OverlaysBindings::keystrokeStyleOptions() const
{
    QStringList names;
    for (const TextStyleDef &style : project().edits.textStyles)
        names.append(style.name);
    return names;
}

bool OverlaysBindings::showsKeystrokeDetails() const
{
    return project().edits.keystrokes.enabled;
}

// Style lists.

void OverlaysBindings::toggleTextSelection(const QUuid &id)
{
    // Choosing the open style again closes it, while another id replaces the current one and so
    // closes the previous editor. An empty optional equals no id, so with nothing open the style
    // is selected.
    selText = selText == id ? std::nullopt : std::optional<QUuid>(id);
}

void OverlaysBindings::toggleShapeSelection(const QUuid &id)
{
    selShape = selShape == id ? std::nullopt : std::optional<QUuid>(id);
}

QUuid OverlaysBindings::addTextStyle()
{
    // The null id tells the caller that nothing was added; the selection is left alone.
    if (!m_document)
        return {};
    TextStyleDef style;
    style.id = QUuid::createUuid();
    // Numbered from the list length before the append, so a list of three gets "Style 4". The name
    // is a label; the style's editor finds it by the id created above.
    style.name = QStringLiteral("Style %1").arg(project().edits.textStyles.size() + 1);
    style.font = QStringLiteral("SF Pro");
    style.size = TextSize::medium;
    style.weight = TextWeight::semibold;
    style.color = RGBA::white();
    style.background = TextBackground::pill;
    style.backgroundColor = RGBA(0.07, 0.07, 0.09, 0.92);
    // The lambda holds `style` by reference, so it relies on editEdits() running it before this
    // function returns. The selection follows the edit, once the id can be found in the list.
    m_document->editEdits(QStringLiteral("edits.ts"), [&style](Edits &e) { e.textStyles.append(style); });
    selText = style.id;
    return style.id;
}

// Takes the same steps as addTextStyle() on the shape list, including the null id without a
// document and the selection after the edit. A new shape starts as a bold box with no fill.
QUuid OverlaysBindings::addShapeStyle()
{
    if (!m_document)
        return {};
    ShapeStyleDef style;
    style.id = QUuid::createUuid();
    style.name = QStringLiteral("Shape %1").arg(project().edits.shapeStyles.size() + 1);
    style.shape = ShapeKind::box;
    style.line = ShapeLine::bold;
    style.color = opaque("#F2C94C");
    style.fill = ShapeFill::none;
    m_document->editEdits(QStringLiteral("edits.ss"), [&style](Edits &e) { e.shapeStyles.append(style); });
    selShape = style.id;
    return style.id;
}

void OverlaysBindings::deleteTextStyle(const QUuid &id)
{
    // Removes each entry with this id, so a list that holds the id twice loses both in one edit.
    if (m_document) {
        m_document->editEdits(QStringLiteral("edits.ts"),
            [&id](Edits &e) { e.textStyles.removeIf([&id](const TextStyleDef &s) { return s.id == id; }); });
    }
    // Cleared whichever style was open. In the tab the delete button sits inside the open editor,
    // so the deleted style is the selected one there.
    selText.reset();
}

void OverlaysBindings::deleteShapeStyle(const QUuid &id)
{
    if (m_document) {
        m_document->editEdits(QStringLiteral("edits.ss"), [&id](Edits &e) {
            e.shapeStyles.removeIf([&id](const ShapeStyleDef &s) { return s.id == id; });
        });
    }
    selShape.reset();
}

bool OverlaysBindings::canDeleteTextStyle() const
{
    // Keeps the list from being emptied: the section hides its delete button when there are fewer
    // than two entries. deleteTextStyle() does not count, so callers ask here first.
    return project().edits.textStyles.size() >= 2;
}

bool OverlaysBindings::canDeleteShapeStyle() const
{
    return project().edits.shapeStyles.size() >= 2;
}

void OverlaysBindings::openDemoStyles()
{
    const Edits &edits = project().edits;
    // Index 1 is the second entry. With fewer than two styles the selection is cleared, so an
    // editor that was open before the call closes.
    selText = edits.textStyles.size() >= 2 ? std::optional<QUuid>(edits.textStyles[1].id) : std::nullopt;
    selShape = edits.shapeStyles.size() >= 2 ? std::optional<QUuid>(edits.shapeStyles[1].id) : std::nullopt;
}

bool OverlaysBindings::textEditorOpen(const QUuid &id) const
{
    // The id can stay selected after its style has left the list. The lookup then makes the editor
    // count as closed without changing selText.
    return selText == id && textStyle(id).has_value();
}

bool OverlaysBindings::shapeEditorOpen(const QUuid &id) const
{
    return selShape == id && shapeStyle(id).has_value();
}

void OverlaysBindings::clearSelections()
{
    selText.reset();
    selShape.reset();
}

// Text style editor.

const QStringList &OverlaysBindings::fontOptions()
{
    static const QStringList fonts { QStringLiteral("SF Pro"), QStringLiteral("Helvetica Neue"),
        QStringLiteral("Avenir Next"), QStringLiteral("Georgia"), QStringLiteral("Menlo") };
    return fonts;
}

const QList<TextSize> &OverlaysBindings::textSizes()
{
    static const QList<TextSize> sizes { TextSize::small, TextSize::medium, TextSize::large };
    return sizes;
}

QStringList OverlaysBindings::textSizeTitles()
{
    // Built from textSizes() itself, so a size added there gets its title at the same index.
    return titlesOf(textSizes());
}

const QList<TextWeight> &OverlaysBindings::textWeights()
{
    static const QList<TextWeight> weights { TextWeight::regular, TextWeight::semibold, TextWeight::bold };
    return weights;
}

QStringList OverlaysBindings::textWeightTitles()
{
    return titlesOf(textWeights());
}

const QList<TextBackground> &OverlaysBindings::textBackgrounds()
{
    static const QList<TextBackground> backgrounds { TextBackground::none, TextBackground::pill,
        TextBackground::box };
    return backgrounds;
}

QStringList OverlaysBindings::textBackgroundTitles()
{
    return titlesOf(textBackgrounds());
}

const QList<RGBA> &OverlaysBindings::textColors()
{
    static const QList<RGBA> colors { opaque("#FFFFFF"), opaque("#111111"), opaque("#7B61FF"),
        opaque("#F2C94C") };
    return colors;
}

std::optional<TextStyleDef> OverlaysBindings::textStyle(const QUuid &id) const
{
    // Stops at the first match, so a repeated id resolves to its first entry. The caller gets a
    // copy; changing it does not reach the project, and edits go through the bindings below.
    for (const TextStyleDef &style : project().edits.textStyles) {
        if (style.id == id)
            return style;
    }
    return std::nullopt;
}

namespace {

// A binding of one field of one text (shape) style: read from the first entry with the id (a fresh
// style's value once it is gone), written by the document's per-style edit.
template <typename T> Binding<T> textField(OverlaysBindings *owner, const QUuid &id, T TextStyleDef::*field)
{
    // value_or() makes a temporary that dies at the end of the expression. The lambda returns the
    // field by value, so nothing refers to that temporary afterwards.
    return { [owner, id, field] { return owner->textStyle(id).value_or(TextStyleDef {}).*field; },
        [owner, id, field](const T &value) {
            // The document is fetched on each write, so a binding made earlier follows
            // setDocument(). The inner lambda captures by reference and relies on
            // updateTextStyle() running it before returning.
            if (ProjectDocument *doc = owner->document())
                doc->updateTextStyle(id, [&](TextStyleDef &s) { s.*field = value; });
        },
        ProjectDocument::textStyleKey(id) };
}

// T is deduced from the member pointer: &ShapeStyleDef::line gives a Binding<ShapeLine>, and a
// field whose type differs from the public method's return type does not compile.
template <typename T> Binding<T> shapeField(OverlaysBindings *owner, const QUuid &id, T ShapeStyleDef::*field)
{
    return { [owner, id, field] { return owner->shapeStyle(id).value_or(ShapeStyleDef {}).*field; },
        [owner, id, field](const T &value) {
            if (ProjectDocument *doc = owner->document())
                doc->updateShapeStyle(id, [&](ShapeStyleDef &s) { s.*field = value; });
        },
        ProjectDocument::shapeStyleKey(id) };
}

} // namespace

Binding<QString> OverlaysBindings::textFont(const QUuid &id)
{
    return textField(this, id, &TextStyleDef::font);
}

Binding<TextSize> OverlaysBindings::textSize(const QUuid &id)
{
    return textField(this, id, &TextStyleDef::size);
}

Binding<TextWeight> OverlaysBindings::textWeight(const QUuid &id)
{
    return textField(this, id, &TextStyleDef::weight);
}

Binding<RGBA> OverlaysBindings::textColor(const QUuid &id)
{
    return textField(this, id, &TextStyleDef::color);
}

Binding<TextBackground> OverlaysBindings::textBackground(const QUuid &id)
{
    return textField(this, id, &TextStyleDef::background);
}

// Shape style editor.

const QList<ShapeKind> &OverlaysBindings::shapeKinds()
{
    // Spotlight and blur are shape kinds too but have no chip. Looking one of them up in this list
    // gives -1, and the style section shows a note in place of the controls.
    static const QList<ShapeKind> kinds { ShapeKind::box, ShapeKind::circle, ShapeKind::arrow };
    return kinds;
}

QStringList OverlaysBindings::shapeKindTitles()
{
    return titlesOf(shapeKinds());
}

const QList<ShapeLine> &OverlaysBindings::shapeLines()
{
    static const QList<ShapeLine> lines { ShapeLine::thin, ShapeLine::bold };
    return lines;
}

QStringList OverlaysBindings::shapeLineTitles()
{
    return titlesOf(shapeLines());
}

const QList<ShapeFill> &OverlaysBindings::shapeFills()
{
    static const QList<ShapeFill> fills { ShapeFill::none, ShapeFill::tint, ShapeFill::dimRest };
    return fills;
}

QStringList OverlaysBindings::shapeFillTitles()
{
    return titlesOf(shapeFills());
}

const QList<RGBA> &OverlaysBindings::shapeColors()
{
    static const QList<RGBA> colors { opaque("#F2C94C"), opaque("#FFFFFF"), opaque("#7B61FF"),
        opaque("#EB5757") };
    return colors;
}

std::optional<ShapeStyleDef> OverlaysBindings::shapeStyle(const QUuid &id) const
{
    for (const ShapeStyleDef &style : project().edits.shapeStyles) {
        if (style.id == id)
            return style;
    }
    return std::nullopt;
}

Binding<ShapeKind> OverlaysBindings::shapeKind(const QUuid &id)
{
    return shapeField(this, id, &ShapeStyleDef::shape);
}

Binding<ShapeLine> OverlaysBindings::shapeLine(const QUuid &id)
{
    return shapeField(this, id, &ShapeStyleDef::line);
}

Binding<RGBA> OverlaysBindings::shapeColor(const QUuid &id)
{
    return shapeField(this, id, &ShapeStyleDef::color);
}

Binding<ShapeFill> OverlaysBindings::shapeFill(const QUuid &id)
{
    return shapeField(this, id, &ShapeStyleDef::fill);
}

} // namespace corvelle
