/*
 * Builds the Overlays tab and keeps its widgets in step with the project. User input goes through
 * a binding into the document; the document's projectChanged signal then calls
 * OverlaysTab::refresh(), which has the controls read their values again and decides which of them
 * are visible. Each style list keeps one row and one editor per style id and reconciles them with
 * the project on refresh, so open editors are not rebuilt for every edit. Selecting a style
 * changes only the bindings, not the document, so those paths call refresh() themselves.
 */
#include "app/inspector/overlays_tab.h"

#include "app/document/project_document.h"
#include "app/ui/chips.h"
#include "app/ui/color_swatch_row.h"
#include "app/ui/cursor_glyph.h"
#include "app/ui/note_target.h"
#include "app/ui/palette.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/rp_button_style.h"
#include "app/ui/rp_dropdown.h"
#include "app/ui/rp_label.h"
#include "app/ui/rp_note.h"
#include "app/ui/rp_row.h"
#include "app/ui/rp_section.h"
#include "app/ui/rp_slider.h"
#include "app/ui/rp_toggle.h"
#include "app/ui/shape_glyph.h"
#include "app/ui/theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace corvelle {

namespace {

// Fixed colours, not taken from Palette, so the key cap sample does not change with the palette.
const QColor keyCapText(0xF4, 0xF4, 0xF6);
const QColor keyCapFill(0x1B, 0x1B, 0x22);
const QColor keyCapBorder(0x3A, 0x3A, 0x44);

// Connects a chip row, which works with indexes, to a binding, which works with values. `titles`
// and `options` must have the same order and length. A value that is not among the options gives
// index -1. The lambdas copy the binding and the options, so the caller's lists may be
// temporaries.
template <typename T>
Chips *makeChips(
    const QStringList &titles, const QList<T> &options, Binding<T> binding, QWidget *parent = nullptr)
{
    return new Chips(
        titles, [binding, options] { return indexOf(options, binding.get()); },
        [binding, options](int i) {
            // Guards the lookup below, so an index outside the list writes nothing.
            if (i >= 0 && i < options.size())
                binding.set(options[i]);
        },
        parent);
}

// A widget whose layout holds `right` at the right end.
QWidget *rightAligned(QWidget *right)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    // The layout belongs to `row`, so adding `right` also makes `row` its parent: deleting or
    // hiding the row takes the button with it.
    layout->addWidget(right);
    return row;
}

// The sample of a text style: its text in the system font at the style's size and weight, in its colour,
// on its pill or box.
struct TextSample {
    static QString text(const TextStyleDef &style)
    {
        // The sample text depends on the exact style name. A style renamed from "Title" falls back
        // to the general sample at the end.
        if (style.name == QStringLiteral("Title"))
            return QStringLiteral("Big heading");
        if (style.name == QStringLiteral("Caption"))
            return QStringLiteral("Small note under the action");
        return QStringLiteral("Click Save");
    }
    static QFont font(const TextStyleDef &style)
    {
        // Only these three sizes exist: 11, 12 and 17. The style's own font family plays no part
        // here, so changing it leaves the row's sample as it was.
        const double size = style.size == TextSize::small ? 11 : style.size == TextSize::medium ? 12 : 17;
        const QFont::Weight weight = style.weight == TextWeight::regular ? QFont::Normal
            : style.weight == TextWeight::semibold                       ? QFont::DemiBold
                                                                         : QFont::Bold;
        return Theme::font(size, weight);
    }
    static QSizeF size(const TextStyleDef &style)
    {
        const QFontMetricsF metrics(font(style));
        const bool padded = style.background != TextBackground::none;
        // Measures with the same font and text that paint() uses, rounded up so that the text is
        // not cut. A background adds 8 on each side and 3 above and below: an advance of 60.3
        // becomes 61, then 77 with a pill.
        return { std::ceil(metrics.horizontalAdvance(text(style))) + (padded ? 16 : 0),
            std::ceil(metrics.height()) + (padded ? 6 : 0) };
    }
    // Expects a rectangle of the dimensions size() returned. The text is centred in it, so the
    // padding around the text comes from the rectangle alone. With no background, only the text is
    // drawn.
    static void paint(QPainter &painter, const QRectF &rect, const TextStyleDef &style)
    {
        if (style.background == TextBackground::pill)
            RoundedShape::fill(
                painter, rect, RoundedShape::capsuleRadius(rect), style.backgroundColor.toQColor());
        else if (style.background == TextBackground::box)
            RoundedShape::fill(painter, rect, 5, style.backgroundColor.toQColor());
        painter.setFont(font(style));
        painter.setPen(style.color.toQColor());
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text(style));
    }
};

// A style's row button: the sample at the left, the name at the right, accent-washed when selected.
class StyleRowButton : public QWidget {
public:
    StyleRowButton(std::function<void(QPainter &, const QRectF &)> paintSample,
        std::function<QSizeF()> sampleSize, std::function<QString()> name, std::function<bool()> selected,
        std::function<void()> clicked)
        : m_paintSample(std::move(paintSample))
        , m_sampleSize(std::move(sampleSize))
        , m_name(std::move(name))
        , m_selected(std::move(selected))
        , m_clicked(std::move(clicked))
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    void refresh()
    {
        // The style's size and background affect sizeHint(), so the layout has to measure the row
        // again as well as repaint it.
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        // Leaves 6 above and below the sample but is at least 36 high: a sample 17 high still
        // gives 36, while one 30 high gives 42.
        const double height = std::max(36.0, m_sampleSize().height() + 12);
        return { 240, int(std::ceil(height)) };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QRectF frame(rect());
        const bool on = m_selected();
        RoundedShape::fill(painter, frame, 8, on ? Palette::accentWash() : Palette::controlFill());
        RoundedShape::border(painter, frame, 8, on ? Theme::accent() : Palette::controlBorder());
        const QSizeF sample = m_sampleSize();
        m_paintSample(painter,
            QRectF(10, std::round((height() - sample.height()) / 2), sample.width(), sample.height()));
        const QFont font = Theme::font(11);
        painter.setFont(font);
        painter.setPen(Palette::textFaint());
        // The name gets what the sample leaves, less a gap of 8 and a right margin of 10. In a row
        // 240 wide with a sample of 77, it starts at 95 and has 135 to fit in before it is elided.
        // The max() keeps the elision width from going negative in a very narrow row.
        const double left = 10 + sample.width() + 8;
        painter.drawText(QRectF(left, 0, width() - 10 - left, height()),
            Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
            QFontMetricsF(font).elidedText(m_name(), Qt::ElideRight, std::max(0.0, width() - 10 - left)));
    }
    void mousePressEvent(QMouseEvent *event) override { m_down = event->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A click counts only if the left button went down on this row and the release is still
        // inside it, so dragging off the row cancels.
        if (m_down && rect().contains(event->position().toPoint()) && m_clicked)
            m_clicked();
        // Runs after the callback, so the row must still exist by then. This is one reason
        // StyleListSection::refresh() removes rows with deleteLater().
        m_down = false;
    }

private:
    std::function<void(QPainter &, const QRectF &)> m_paintSample;
    std::function<QSizeF()> m_sampleSize;
    std::function<QString()> m_name;
    std::function<bool()> m_selected;
    std::function<void()> m_clicked;
    bool m_down = false;
};

// The sunken frame of a style editor.
class EditorFrame : public QWidget {
public:
    // The layout set here is a QVBoxLayout, and makeEntry() casts it back to that type without a
    // check. Change both together.
    EditorFrame()
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        RoundedShape::fill(painter, QRectF(rect()), 8, Palette::sunken());
    }
};

} // namespace

// Cursor kind tiles.

CursorKindTiles::CursorKindTiles(Binding<CursorKind> kind, QWidget *parent)
    : QWidget(parent)
    , m_kind(std::move(kind))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // `height` is the class's own constant here, which hides QWidget::height(). tileRect() uses
    // the same constant, so the tiles fill the widget from top to bottom.
    setFixedHeight(int(height));
}

QRectF CursorKindTiles::tileRect(int index) const
{
    const int count = int(OverlaysBindings::cursorKinds().size());
    // The gaps lie only between tiles, so four tiles give up three gaps before the rest is
    // divided. Widths may be fractional; painting and hit testing both use this rectangle and so
    // agree.
    const double w = (width() - spacing * (count - 1)) / count;
    return { index * (w + spacing), 0, w, height };
}

int CursorKindTiles::tileAt(QPointF point) const
{
    for (int i = 0; i < OverlaysBindings::cursorKinds().size(); ++i) {
        if (tileRect(i).contains(point))
            return i;
    }
    // Reached for a point in a gap between tiles or outside the widget.
    return -1;
}

void CursorKindTiles::mousePressEvent(QMouseEvent *event)
{
    // Remembers the tile under a left press. Any other button stores -1, which mouseReleaseEvent()
    // can't match.
    m_pressed = event->button() == Qt::LeftButton ? tileAt(event->position()) : -1;
}

void CursorKindTiles::mouseReleaseEvent(QMouseEvent *event)
{
    const int tile = tileAt(event->position());
    // The release must land on the tile that was pressed; sliding to a neighbour selects neither.
    // The chosen kind goes through the binding, and the highlight follows when current() is read
    // again.
    if (tile >= 0 && tile == m_pressed && m_kind.set)
        m_kind.set(OverlaysBindings::cursorKinds()[tile]);
    m_pressed = -1;
}

namespace {

QFont tileFont()
{
    return Theme::font(10.5, QFont::DemiBold);
}

constexpr double tileTextInset = 5;

} // namespace

// Splits a tile title into at most two lines, each elided if it is still too wide. `width` is the
// full tile width; the inset is taken off both sides here, so a tile of 60 leaves 50 for text.
QStringList CursorKindTiles::labelLines(const QString &title, double width)
{
    const QFontMetricsF metrics(tileFont());
    const double room = std::max(0.0, width - 2 * tileTextInset);
    if (metrics.horizontalAdvance(title) <= room)
        return { title };
    qsizetype cut = -1;
    // Looks for the last space whose left part still fits. The first space is accepted even if the
    // part before it is too wide, so a title with a space still breaks in two. "White arrow" has
    // its only space at 5 and becomes "White" and "arrow".
    for (qsizetype at = title.indexOf(QLatin1Char(' ')); at > 0; at = title.indexOf(QLatin1Char(' '), at + 1)) {
        if (cut < 0 || metrics.horizontalAdvance(title.left(at)) <= room)
            cut = at;
        else
            break;
    }
    // There is no space to break at, so one long word stays on a single elided line.
    if (cut < 0)
        return { metrics.elidedText(title, Qt::ElideRight, room) };
    return { metrics.elidedText(title.left(cut), Qt::ElideRight, room),
        metrics.elidedText(title.mid(cut + 1), Qt::ElideRight, room) };
}

CursorKind CursorKindTiles::current() const
{
    return m_kind.get ? m_kind.get() : CursorKind::arrowWhite;
}

void CursorKindTiles::refresh()
{
    // m_shown is what the last paint drew, so a project change that leaves the cursor kind alone
    // costs no repaint here.
    if (m_shown != current())
        update();
}

void CursorKindTiles::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const CursorKind current = this->current();
    // Recorded while painting, not in refresh(), so it reflects what is really on screen.
    m_shown = current;
    const QFont font = tileFont();
    const QFontMetricsF metrics(font);
    const double lineHeight = std::ceil(metrics.height());
    for (int i = 0; i < OverlaysBindings::cursorKinds().size(); ++i) {
        const CursorKind kind = OverlaysBindings::cursorKinds()[i];
        const bool on = kind == current;
        const QRectF tile = tileRect(i);
        RoundedShape::fill(painter, tile, 8, on ? Palette::accentWash() : Palette::controlFill());
        RoundedShape::border(painter, tile, 8, on ? Theme::accent() : Palette::controlBorder());
        const QColor ink = on ? Theme::accent() : Palette::textSecondary();
        // A title longer than its tile takes two lines (the platform's "White arrow" in a narrow panel).
        const QStringList lines = labelLines(OverlaysBindings::cursorKindTitle(kind), tile.width());
        const double textHeight = lineHeight * lines.size();
        // Centres the glyph, a gap of 6 and the text lines as one block, so a two-line title moves
        // its glyph up by half a line. Rounding keeps the top on a whole coordinate.
        const double top = std::round(tile.center().y() - (CursorGlyph::side + 6 + textHeight) / 2);
        CursorGlyph::paint(painter,
            QRectF(std::round(tile.center().x() - CursorGlyph::side / 2), top, CursorGlyph::side,
                CursorGlyph::side),
            kind, ink);
        painter.setFont(font);
        painter.setPen(ink);
        for (qsizetype l = 0; l < lines.size(); ++l)
            painter.drawText(QRectF(tile.left(), top + CursorGlyph::side + 6 + l * lineHeight, tile.width(), lineHeight),
                Qt::AlignCenter | Qt::TextSingleLine, lines[l]);
    }
}

// Key caps.

void KeyCapStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    RoundedShape::fill(painter, QRectF(rect()), 8, Palette::sunken());
    const QFont font = Theme::font(11, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const QStringList keys { QStringLiteral("⌘"), QStringLiteral("⇧"), QStringLiteral("4") };
    // The widths are measured before anything is drawn, because the total is needed to centre the
    // strip.
    QList<double> widths;
    double total = 0;
    for (const QString &key : keys) {
        // The text counts as at least 22 wide and gets 12 of padding, so a narrow key is 34 wide.
        // Three such caps with two gaps of 4 make 110, which starts at x = 65 in a strip 240 wide.
        widths.append(std::max(22.0, std::ceil(metrics.horizontalAdvance(key))) + 12);
        total += widths.last();
    }
    total += 4 * (keys.size() - 1);
    double x = std::round((width() - total) / 2);
    painter.setFont(font);
    for (int i = 0; i < keys.size(); ++i) {
        const QRectF cap(x, std::round((height() - 22) / 2.0), widths[i], 22);
        RoundedShape::fill(painter, cap, 5, keyCapFill);
        RoundedShape::border(painter, cap, 5, keyCapBorder);
        painter.setPen(keyCapText);
        painter.drawText(cap, Qt::AlignCenter | Qt::TextSingleLine, keys[i]);
        x += widths[i] + 4;
    }
}

// Style lists.

struct StyleListSection::Entry {
    StyleRowButton *row = nullptr;
    EditorFrame *editor = nullptr;
    QWidget *deleteRow = nullptr;
    StyledButton *deleteButton = nullptr;
    QWidget *controls = nullptr; // shape styles: the box, circle and arrow controls
    RPNote *kindNote = nullptr; // shape styles: the spotlight or blur note
    QList<std::function<void()>> refreshers;
    // What the row last showed: it repaints only when its style or selection changed.
    std::optional<TextStyleDef> shownText;
    std::optional<ShapeStyleDef> shownShape;
    std::optional<bool> shownSelected;
};

StyleListSection::StyleListSection(Kind kind, OverlaysBindings &bindings, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_bindings(bindings)
    , m_list(new QVBoxLayout)
    , m_newStyle(new StyledButton(
          std::make_shared<RPButtonStyle>(), RPLabel { QStringLiteral("New style"), plusIcon(11, 2.5) }))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(RPSection::spacing));
    // m_list is a layout of its own, apart from the button and note below it, so that positions in
    // it count only rows and editors.
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(int(RPSection::spacing));
    layout->addLayout(m_list);
    m_newStyle->setToolTip(QStringLiteral("New style. Saved styles update everywhere they are used"));
    layout->addWidget(rightAligned(m_newStyle));
    layout->addWidget(new RPNote(kind == Kind::text
            ? QStringLiteral(
                "The Text tool asks which style to use. Change a style here and every text using it updates.")
            : QStringLiteral(
                "Blur box hides emails, keys or names. The Shape tool asks which style to use, with Upload "
                "SVG at the end. Change a style here and every shape using it updates.")));
    connect(m_newStyle, &QAbstractButton::clicked, this, [this] {
        if (m_kind == Kind::text)
            m_bindings.addTextStyle();
        else
            m_bindings.addShapeStyle();
        // addTextStyle() and addShapeStyle() select the new style after their document edit. This
        // call is what opens its editor, even if a refresh already ran during the edit.
        refresh();
    });
}

QList<QUuid> StyleListSection::ids() const
{
    QList<QUuid> out;
    if (m_kind == Kind::text) {
        for (const TextStyleDef &style : m_bindings.project().edits.textStyles)
            out.append(style.id);
    } else {
        for (const ShapeStyleDef &style : m_bindings.project().edits.shapeStyles)
            out.append(style.id);
    }
    return out;
}

// Builds the row and editor for one style without placing them; refresh() puts them in the list
// and decides what is visible. Each callback captures the id and looks the style up again, because
// a pointer into the project's list could go stale after an edit.
StyleListSection::Entry *StyleListSection::makeEntry(const QUuid &id)
{
    auto *entry = new Entry;
    OverlaysBindings *b = &m_bindings;
    const bool text = m_kind == Kind::text;
    if (text) {
        entry->row = new StyleRowButton(
            [b, id](QPainter &painter, const QRectF &rect) {
                if (const std::optional<TextStyleDef> style = b->textStyle(id))
                    TextSample::paint(painter, rect, *style);
            },
            [b, id] { return TextSample::size(b->textStyle(id).value_or(TextStyleDef {})); },
            [b, id] { return b->textStyle(id).value_or(TextStyleDef {}).name; },
            [b, id] { return b->selText == id; },
            [this, b, id] {
                b->toggleTextSelection(id);
                // A selection change is not a document edit and sends no signal, so the section
                // refreshes itself. That closes the editor open before and shows this one.
                refresh();
            });
    } else {
        entry->row = new StyleRowButton(
            [b, id](QPainter &painter, const QRectF &rect) {
                if (const std::optional<ShapeStyleDef> style = b->shapeStyle(id))
                    ShapeGlyph::paint(painter, rect.topLeft(), style->shape, style->color);
            },
            [] { return QSizeF(ShapeGlyph::width, ShapeGlyph::height); },
            [b, id] { return b->shapeStyle(id).value_or(ShapeStyleDef {}).name; },
            [b, id] { return b->selShape == id; },
            [this, b, id] {
                b->toggleShapeSelection(id);
                refresh();
            });
    }
    entry->editor = new EditorFrame;
    auto *layout = static_cast<QVBoxLayout *>(entry->editor->layout());
    // Captures locals by reference and is only called within makeEntry(). The refresher it stores
    // captures the chip pointer by value, so it stays usable after this function returns.
    auto addChipsRow = [&](QVBoxLayout *into, const QString &title, Chips *chips) {
        into->addWidget(new RPRow(title, chips));
        entry->refreshers.append([chips] { chips->refresh(); });
    };
    if (text) {
        auto *font = new RPDropdown(QStringLiteral("Font"));
        font->setOptions(OverlaysBindings::fontOptions());
        const Binding<QString> fontBinding = b->textFont(id);
        font->setOnChoose(
            [fontBinding](int i) { fontBinding.set(OverlaysBindings::fontOptions().value(i)); });
        layout->addWidget(font);
        entry->refreshers.append([font, fontBinding] { font->setCurrentText(fontBinding.get()); });
        addChipsRow(layout, QStringLiteral("Size"),
            makeChips(OverlaysBindings::textSizeTitles(), OverlaysBindings::textSizes(), b->textSize(id)));
        addChipsRow(layout, QStringLiteral("Weight"),
            makeChips(
                OverlaysBindings::textWeightTitles(), OverlaysBindings::textWeights(), b->textWeight(id)));
        auto *color
            = new ColorSwatchRow(OverlaysBindings::textColors(), b->textColor(id), QStringLiteral("Color"));
        layout->addWidget(color);
        entry->refreshers.append([color] { color->refresh(); });
        addChipsRow(layout, QStringLiteral("Background"),
            makeChips(OverlaysBindings::textBackgroundTitles(), OverlaysBindings::textBackgrounds(),
                b->textBackground(id)));
    } else {
        // The shape controls share one container so that refresh() can swap them all for the note
        // when the shape is a spotlight or a blur.
        entry->controls = new QWidget;
        auto *controls = new QVBoxLayout(entry->controls);
        controls->setContentsMargins(0, 0, 0, 0);
        controls->setSpacing(8);
        addChipsRow(controls, QStringLiteral("Shape"),
            makeChips(OverlaysBindings::shapeKindTitles(), OverlaysBindings::shapeKinds(), b->shapeKind(id)));
        addChipsRow(controls, QStringLiteral("Line"),
            makeChips(OverlaysBindings::shapeLineTitles(), OverlaysBindings::shapeLines(), b->shapeLine(id)));
        auto *color
            = new ColorSwatchRow(OverlaysBindings::shapeColors(), b->shapeColor(id), QStringLiteral("Color"));
        controls->addWidget(color);
        entry->refreshers.append([color] { color->refresh(); });
        addChipsRow(controls, QStringLiteral("Fill"),
            makeChips(OverlaysBindings::shapeFillTitles(), OverlaysBindings::shapeFills(), b->shapeFill(id)));
        layout->addWidget(entry->controls);
        entry->kindNote = new RPNote(QString());
        layout->addWidget(entry->kindNote);
    }
    entry->deleteButton = new StyledButton(std::make_shared<RPButtonStyle>(), QStringLiteral("Delete style"));
    connect(entry->deleteButton, &QAbstractButton::clicked, this, [this, b, id, text] {
        if (text)
            b->deleteTextStyle(id);
        else
            b->deleteShapeStyle(id);
        // This runs inside the clicked signal of a button that belongs to the editor being
        // removed. refresh() defers the deletion, so the button survives until its signal has
        // finished.
        refresh();
    });
    entry->deleteRow = rightAligned(entry->deleteButton);
    layout->addWidget(entry->deleteRow);
    // Gives both widgets an owner before they enter the layout. Changing the parent also hides a
    // widget, so refresh() shows the row explicitly and sets the editor's visibility.
    entry->row->setParent(this);
    entry->editor->setParent(this);
    return entry;
}

// Brings the widgets in line with the project in two passes: drop the entries whose style is gone,
// then walk the styles in order, creating, moving and updating. Entries are kept by id, so
// renaming or reordering a style reuses its widgets. The removal has to come first, since leftover
// widgets would shift the positions used in the second pass.
void StyleListSection::refresh()
{
    const QList<QUuid> current = ids();
    // Styles that left: hidden now, deleted once control returns to the event loop.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!current.contains(it.key())) {
            Entry *entry = it.value();
            entry->row->hide();
            entry->editor->hide();
            // Taken out of the layout at once; until the deferred deletion happens they would
            // otherwise still count as list positions.
            m_list->removeWidget(entry->row);
            m_list->removeWidget(entry->editor);
            entry->row->deleteLater();
            entry->editor->deleteLater();
            delete entry;
            // erase() returns the next valid iterator, which is why only the other branch
            // advances.
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    const bool text = m_kind == Kind::text;
    const bool canDelete = text ? m_bindings.canDeleteTextStyle() : m_bindings.canDeleteShapeStyle();
    // Each shown style takes two places, its row and then its editor, so the third one sits at 4
    // and 5. Closed editors keep their place and are only hidden.
    int position = 0;
    QList<QUuid> seen;
    for (const QUuid &id : current) {
        // A hand-edited list may hold an id twice: its first entry is the one shown and edited.
        if (seen.contains(id))
            continue;
        seen.append(id);
        Entry *entry = m_entries.value(id);
        if (!entry) {
            entry = makeEntry(id);
            m_entries.insert(id, entry);
        }
        // A new row is not in the layout yet, so indexOf() gives -1 and the row is inserted. A row
        // already in place is left alone, which avoids needless layout work on each project
        // change.
        if (m_list->indexOf(entry->row) != position) {
            m_list->removeWidget(entry->row);
            m_list->insertWidget(position, entry->row);
        }
        ++position;
        const bool open = text ? m_bindings.textEditorOpen(id) : m_bindings.shapeEditorOpen(id);
        if (m_list->indexOf(entry->editor) != position) {
            m_list->removeWidget(entry->editor);
            m_list->insertWidget(position, entry->editor);
        }
        ++position;
        entry->row->show();
        const bool selected = text ? m_bindings.selText == id : m_bindings.selShape == id;
        // shownSelected is empty in a new entry and so differs from both true and false: the first
        // refresh always counts as a change.
        bool changed = entry->shownSelected != selected;
        entry->shownSelected = selected;
        if (text) {
            std::optional<TextStyleDef> style = m_bindings.textStyle(id);
            changed = changed || style != entry->shownText;
            entry->shownText = std::move(style);
        } else {
            std::optional<ShapeStyleDef> style = m_bindings.shapeStyle(id);
            changed = changed || style != entry->shownShape;
            entry->shownShape = std::move(style);
        }
        if (changed)
            entry->row->refresh();
        if (!text) {
            const ShapeKind shape = m_bindings.shapeStyle(id).value_or(ShapeStyleDef {}).shape;
            const bool plain = shape != ShapeKind::spotlight && shape != ShapeKind::blur;
            entry->controls->setVisible(plain);
            // For a plain shape this picks the blur text too, but the note is hidden right below,
            // so the text does not show.
            entry->kindNote->setText(shape == ShapeKind::spotlight
                    ? QStringLiteral("Dims everything outside the box.")
                    : QStringLiteral("Blurs everything under the box."));
            entry->kindNote->setVisible(!plain);
        }
        // Applies to each entry, so going from two styles to one also removes the button from the
        // style that remains.
        entry->deleteRow->setVisible(canDelete);
        // Closed editors are not updated and may hold old values. Refreshing before setVisible()
        // brings the controls up to date before the editor appears.
        if (open)
            for (const auto &refresh : entry->refreshers)
                refresh();
        entry->editor->setVisible(open);
    }
}

QList<QWidget *> StyleListSection::rows() const
{
    QList<QWidget *> out;
    for (int i = 0; i < m_list->count(); ++i) {
        QWidget *widget = m_list->itemAt(i)->widget();
        // The layout mixes rows and editors, and this picks out the rows in display order.
        // StyleRowButton has no Q_OBJECT macro, so the test is a dynamic_cast and not a
        // qobject_cast.
        if (dynamic_cast<StyleRowButton *>(widget))
            out.append(widget);
    }
    return out;
}

QWidget *StyleListSection::editorOf(const QUuid &id) const
{
    // value() gives a null pointer for an unknown id and, unlike operator[], does not insert an
    // entry for it.
    const Entry *entry = m_entries.value(id);
    return entry ? entry->editor : nullptr;
}

QWidget *StyleListSection::rowOf(const QUuid &id) const
{
    const Entry *entry = m_entries.value(id);
    return entry ? entry->row : nullptr;
}

StyledButton *StyleListSection::deleteButtonOf(const QUuid &id) const
{
    const Entry *entry = m_entries.value(id);
    return entry ? entry->deleteButton : nullptr;
}

// The tab.

OverlaysTab::OverlaysTab(QWidget *parent)
    : InspectorPage(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(sectionSpacing);

    auto *cursor = new RPSection(QStringLiteral("Cursor"));
    ShellNav::setNoteTarget(cursor, QStringLiteral("inspector.cursor.style"));
    m_tiles = new CursorKindTiles(m_bindings.cursorKind());
    cursor->addWidget(m_tiles);
    // The range is in the units of the binding, here the stored size itself; the smoothing slider
    // below runs over 0 to 100 because its binding converts.
    m_size = new RPSlider(QStringLiteral("Size"), 0.6, 3.0, &OverlaysBindings::sizeText);
    m_size->setBinding(m_bindings.cursorSize());
    cursor->addWidget(m_size);
    m_smoothing = new RPSlider(QStringLiteral("Smoothing"), 0, 100, &OverlaysBindings::smoothingText);
    m_smoothing->setBinding(m_bindings.smoothing());
    cursor->addWidget(m_smoothing);
    m_idle
        = new RPToggle(QStringLiteral("Hide when idle"), QStringLiteral("Fades out when the pointer rests"));
    m_idle->setBinding(m_bindings.hideWhenIdle());
    cursor->addWidget(m_idle);
    m_after = new RPSlider(QStringLiteral("After"), 1, 8, &OverlaysBindings::delayText);
    m_after->setBinding(m_bindings.idleDelay());
    cursor->addWidget(m_after);
    column->addWidget(cursor);

    auto *click = new RPSection(QStringLiteral("Click effect"));
    ShellNav::setNoteTarget(click, QStringLiteral("inspector.cursor.click"));
    m_click = makeChips(
        OverlaysBindings::clickEffectTitles(), OverlaysBindings::clickEffects(), m_bindings.clickEffect());
    click->addWidget(m_click);
    m_clickColor = new ColorSwatchRow(OverlaysBindings::clickColors(), m_bindings.clickColor());
    click->addWidget(m_clickColor);
    column->addWidget(click);

    auto *keys = new RPSection(QStringLiteral("Keystrokes"));
    ShellNav::setNoteTarget(keys, QStringLiteral("inspector.overlays.keystrokes"));
    m_keystrokes = new RPToggle(
        QStringLiteral("Show keystrokes"), QStringLiteral("Shortcuts like ⌘C appear on screen"));
    m_keystrokes->setBinding(m_bindings.keystrokes());
    keys->addWidget(m_keystrokes);
    // Mode, position, style and the key cap sample share one container, so a single setVisible()
    // in refresh() follows the keystroke toggle.
    m_keyDetails = new QWidget;
    auto *details = new QVBoxLayout(m_keyDetails);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(int(RPSection::spacing));
    // The titles and modes are paired by position: the first chip writes KeystrokeMode::shortcuts,
    // the second KeystrokeMode::allKeys.
    m_keyMode = makeChips({ QStringLiteral("Shortcuts only"), QStringLiteral("All keys") },
        QList<KeystrokeMode> { KeystrokeMode::shortcuts, KeystrokeMode::allKeys },
        m_bindings.keystrokeMode());
    details->addWidget(new RPRow(QStringLiteral("Show"), m_keyMode));
    m_keyPosition = makeChips({ QStringLiteral("Bottom"), QStringLiteral("Top") },
        QList<VerticalSide> { VerticalSide::bottom, VerticalSide::top }, m_bindings.keystrokePosition());
    details->addWidget(new RPRow(QStringLiteral("Position"), m_keyPosition));
    m_keyStyle = new RPDropdown(QStringLiteral("Style"));
    m_keyStyle->setOnChoose([this](int i) {
        // The names are read again when a choice is made, and the index is checked against that
        // list, because the styles may differ from those the dropdown was last given.
        const QStringList names = m_bindings.keystrokeStyleOptions();
        if (i >= 0 && i < names.size())
            m_bindings.keystrokeStyle().set(names[i]);
    });
    details->addWidget(m_keyStyle);
    details->addWidget(new KeyCapStrip);
    keys->addWidget(m_keyDetails);
    column->addWidget(keys);

    auto *textStyles = new RPSection(QStringLiteral("Text styles"));
    ShellNav::setNoteTarget(textStyles, QStringLiteral("inspector.overlays.textstyles"));
    m_textStyles = new StyleListSection(StyleListSection::Kind::text, m_bindings);
    textStyles->addWidget(m_textStyles);
    column->addWidget(textStyles);

    auto *shapeStyles = new RPSection(QStringLiteral("Shape styles"));
    ShellNav::setNoteTarget(shapeStyles, QStringLiteral("inspector.overlays.shapestyles"));
    m_shapeStyles = new StyleListSection(StyleListSection::Kind::shape, m_bindings);
    shapeStyles->addWidget(m_shapeStyles);
    column->addWidget(shapeStyles);
    column->addStretch(1);

    // Fills the controls with a new project's values and sets the initial visibility before a
    // document arrives.
    refresh();
}

OverlaysTab::~OverlaysTab() = default;

void OverlaysTab::setDocument(ProjectDocument *document)
{
    // Setting the same document again keeps the open editors as they are.
    if (document == m_document)
        return;
    // Without this the previous document, if it lives on, would keep refreshing a tab that no
    // longer shows it.
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = document;
    m_bindings.setDocument(document);
    // Selected ids belong to the old document's styles. Clearing them before the refresh below
    // means the new document starts with both lists closed.
    m_bindings.clearSelections();
    if (document)
        connect(document, &ProjectDocument::projectChanged, this, &OverlaysTab::refresh);
    refresh();
}

// Runs on each project change and after local selection changes, so it must be cheap to repeat and
// give the same result when nothing changed. It only reads through the bindings.
void OverlaysTab::refresh()
{
    m_tiles->refresh();
    m_size->refresh();
    m_smoothing->refresh();
    m_idle->refresh();
    // Dependent controls are hidden, not destroyed, and still refreshed, so they hold the right
    // value when they reappear.
    m_after->setVisible(m_bindings.showsIdleDelay());
    m_after->refresh();
    m_click->refresh();
    m_clickColor->setVisible(m_bindings.showsClickColor());
    m_clickColor->refresh();
    m_keystrokes->refresh();
    m_keyDetails->setVisible(m_bindings.showsKeystrokeDetails());
    m_keyMode->refresh();
    m_keyPosition->refresh();
    // The options come from the text styles, so adding, deleting or renaming one changes this
    // list. They are set before the current name.
    m_keyStyle->setOptions(m_bindings.keystrokeStyleOptions());
    m_keyStyle->setCurrentText(m_bindings.keystrokeStyle().get());
    m_textStyles->refresh();
    m_shapeStyles->refresh();
}

void OverlaysTab::startAsNew()
{
    // Closes both style editors without touching the project, hence the explicit refresh.
    m_bindings.clearSelections();
    refresh();
}

void OverlaysTab::openDemoStyles()
{
    m_bindings.openDemoStyles();
    refresh();
}

} // namespace corvelle
