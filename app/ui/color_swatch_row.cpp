/*
 * Draws a line of colour circles ending in a "+", and below it an editor that mixes a new colour
 * from a square, a hue bar or typed hex. The row owns the state: drags and keystrokes end up as
 * hex text in the row, which then calls the editor's sync() to bring field, Add button and size in
 * line. A colour reaches the selection binding by a click on a circle or by Add, which also saves
 * it. A show from within the application resets the row, and file-wide flags let one newly shown
 * row open its editor.
 */
#include "app/ui/color_swatch_row.h"

#include "app/platform/settings_store.h"
#include "app/ui/accent_compact_button_style.h"
#include "app/ui/palette.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/shared_styles.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <utility>

namespace corvelle {

namespace {

// A one-shot request: it stays set until settleOpenRequest() finds a visible row to open.
bool g_openEditorOnNextAppear = false;
// True while a settle call is queued, so rows shown in the same turn share one call.
bool g_settleScheduled = false;
// Weak pointers, because a row can be deleted between its show and the queued settle call.
QList<QPointer<ColorSwatchRow>> g_pendingRows;
std::function<void(bool)> g_typingHook;

const QColor swatchBorder(0x3A, 0x3A, 0x44);
const QColor plusDashed(0x5A, 0x5A, 0x66);
const QColor editorFill(0x22, 0x22, 0x29);
const QColor editorBorder(0x34, 0x34, 0x3E);

RGBA fromQColor(const QColor &color)
{
    return { color.redF(), color.greenF(), color.blueF(), 1 };
}

} // namespace

// The editor's constructor runs sync(), which reads hex() from this half-built row, so the hex
// text must be initialised before the editor.
ColorSwatchRow::ColorSwatchRow(
    QList<RGBA> colors, Binding<RGBA> selection, std::optional<QString> label, QWidget *parent)
    : QWidget(parent)
    , m_colors(std::move(colors))
    , m_selection(std::move(selection))
    , m_label(std::move(label))
    , m_custom(savedCustomColors())
    , m_editor(new ColorSwatchEditor(this))
{
    // A child that is not hidden explicitly would appear together with the row.
    m_editor->hide();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

ColorSwatchRow::~ColorSwatchRow() = default;

// Accepts six hex digits with one optional "#" and blanks around them: " #3b2f7A " parses, while
// "#fff" and "##3B2F7A" give nothing.
std::optional<RGBA> ColorSwatchRow::parseHex(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    QStringView digits = QStringView(text).mid(start, end - start);
    if (digits.startsWith(u'#'))
        digits = digits.mid(1);
    if (digits.size() != 6)
        return std::nullopt;
    // The ranges are spelled out because QChar::isDigit() also accepts digits of other scripts.
    for (QChar c : digits) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return std::nullopt;
    }
    return RGBA::fromHex(digits.toString(), 1);
}

QStringList ColorSwatchRow::savedCustomColors()
{
    QSettings settings;
    return SettingsStore::readStringList(settings, defaultsKey).value_or(QStringList());
}

void ColorSwatchRow::saveCustomColors(const QStringList &colors)
{
    QSettings settings;
    settings.setValue(defaultsKey, colors);
    settings.sync();
}

// Affects only rows shown after the call, since showEvent() is where rows sign up for the request.
void ColorSwatchRow::setOpenEditorOnNextAppear(bool open)
{
    g_openEditorOnNextAppear = open;
}

bool ColorSwatchRow::openEditorOnNextAppear()
{
    return g_openEditorOnNextAppear;
}

// One hook serves the hex fields of all rows; setting another replaces it. It gets true when a
// field gains focus and false when it loses it.
void ColorSwatchRow::setTypingHook(std::function<void(bool)> hook)
{
    g_typingHook = std::move(hook);
}

// Fixed colours come first, then the saved ones. Saved entries that do not parse are left out, so
// an index into this list minus the fixed count need not match m_custom.
QList<RGBA> ColorSwatchRow::swatches() const
{
    QList<RGBA> out = m_colors;
    for (const QString &entry : m_custom) {
        if (const std::optional<RGBA> color = parseHex(entry))
            out.append(*color);
    }
    return out;
}

RGBA ColorSwatchRow::selection() const
{
    return m_selection.get ? m_selection.get() : RGBA();
}

// While the typed text does not parse, the preview and both knobs fall back to the current
// selection.
RGBA ColorSwatchRow::workingColor() const
{
    return parseHex(m_hex).value_or(selection());
}

ColorSwatchRow::HSB ColorSwatchRow::editorHSB() const
{
    const RGBA working = workingColor();
    const QColor color = QColor::fromRgbF(float(working.r), float(working.g), float(working.b), 1);
    if (!color.isValid())
        return { m_hueMemory, 0, 0 };
    float h = 0;
    float s = 0;
    float v = 0;
    color.getHsvF(&h, &s, &v);
    // Greys and black have no hue of their own (QColor says −1): the last chosen one stays.
    if (s >= 0.001f && v >= 0.001f && h >= 0)
        return { double(h), double(s), double(v) };
    return { m_hueMemory, double(s), double(v) };
}

// The hue is remembered before the colour becomes hex, because hex cannot carry the hue of a grey.
// With hue 0.6 and saturation 0 the hex is a grey, yet editorHSB() still answers 0.6, so the
// square keeps its tint.
void ColorSwatchRow::setEditorColor(double hue, double saturation, double brightness)
{
    m_hueMemory = hue;
    const QColor color = QColor::fromHsvF(float(std::clamp(hue, 0.0, 1.0)),
        float(std::clamp(saturation, 0.0, 1.0)), float(std::clamp(brightness, 0.0, 1.0)), 1);
    m_hex = (color.isValid() ? fromQColor(color.toRgb()) : RGBA::black()).hex();
    // Unlike setHex(), this does not stop at an equal hex: on a grey only the remembered hue
    // changes, and the hue knob still has to move.
    editorStateChanged();
}

void ColorSwatchRow::setHex(const QString &hex)
{
    if (hex == m_hex)
        return;
    m_hex = hex;
    editorStateChanged();
}

void ColorSwatchRow::toggleEditor()
{
    setAdding(!m_adding);
}

void ColorSwatchRow::cancelEditor()
{
    setAdding(false);
}

void ColorSwatchRow::addCustomColor()
{
    const std::optional<RGBA> color = parseHex(m_hex);
    if (!color)
        return;
    const QString text = color->hex();
    // Read again from the settings rather than from m_custom, so colours that another row has
    // saved since are kept.
    QStringList list = savedCustomColors();
    // Adding a saved colour again moves it to the end: B added to A, B, C gives A, C, B. The match
    // is by exact string, so it relies on the spelling hex() produces. A list over the maximum
    // loses its oldest entries.
    list.removeAll(text);
    list.append(text);
    if (list.size() > maximumCustom)
        list = list.mid(list.size() - maximumCustom);
    saveCustomColors(list);
    m_custom = savedCustomColors();
    setAdding(false);
    updateGeometry();
    update();
    // The setter runs last, so whatever it triggers finds the editor closed and the new circle in
    // place.
    if (m_selection.set)
        m_selection.set(*color);
}

void ColorSwatchRow::reset()
{
    m_hex = initialHex;
    m_hueMemory = initialHueMemory;
    // Picks up colours that other rows saved while this one was hidden.
    m_custom = savedCustomColors();
    setAdding(false);
    // setAdding(false) never syncs the editor, so the restored hex has to be passed on here.
    m_editor->sync();
    updateGeometry();
    update();
}

// Compares the selection with the one last painted, so calling this often costs no repaint while
// nothing changes. An open editor syncs every time, as its preview may be showing the selection.
void ColorSwatchRow::refresh()
{
    if (m_shownSelection != selection())
        update();
    if (m_editor->isVisible())
        m_editor->sync();
}

void ColorSwatchRow::setAdding(bool adding)
{
    // Without this return openChanged would also be emitted when nothing opens or closes.
    if (adding == m_adding)
        return;
    // Set before updateGeometry(), because sizeHint() adds the editor's height only while this is
    // true.
    m_adding = adding;
    m_editor->setVisible(adding);
    if (adding)
        m_editor->sync();
    updateGeometry();
    update();
    Q_EMIT openChanged(adding);
}

void ColorSwatchRow::editorStateChanged()
{
    m_editor->sync();
}

double ColorSwatchRow::swatchesWidth() const
{
    const qsizetype count = swatches().size() + 1; // and the "+"
    return count * swatchSide + (count - 1) * spacing;
}

QRectF ColorSwatchRow::swatchRect(int index) const
{
    // Without a label the circles start 4 px from the left; with one they are aligned to the right
    // edge and move with the width. The index just past the last colour is the place of the "+".
    double left = 4;
    if (m_label)
        left = width() - swatchesWidth();
    return { left + index * (swatchSide + spacing), (lineHeight - swatchSide) / 2, swatchSide, swatchSide };
}

QRectF ColorSwatchRow::plusRect() const
{
    return swatchRect(int(swatches().size()));
}

// Gives the circle's index, -1 for the "+" and -2 for anything else. The whole square around a
// circle counts as a hit, corners included.
int ColorSwatchRow::hitSwatch(QPointF point) const
{
    const qsizetype count = swatches().size();
    for (int i = 0; i < count; ++i) {
        if (swatchRect(i).contains(point))
            return i;
    }
    return plusRect().contains(point) ? -1 : -2;
}

QSize ColorSwatchRow::sizeHint() const
{
    // Here the 8 is 4 px on either side of the circles; in the labelled case below it is the
    // smallest gap between text and circles.
    double width = swatchesWidth() + 8;
    if (m_label)
        width
            = std::ceil(QFontMetricsF(Theme::labelFont()).horizontalAdvance(*m_label)) + 8 + swatchesWidth();
    double height = lineHeight;
    if (m_adding) {
        width = std::max(width, editorWidth);
        height += editorGap + m_editor->sizeHint().height();
    }
    return { int(std::ceil(width)), int(std::ceil(height)) };
}

QSize ColorSwatchRow::minimumSizeHint() const
{
    return sizeHint();
}

void ColorSwatchRow::resizeEvent(QResizeEvent *)
{
    m_editor->setGeometry(0, int(lineHeight + editorGap), int(editorWidth), m_editor->sizeHint().height());
}

void ColorSwatchRow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window, and
    // must not throw away a half-typed colour.
    if (event->spontaneous())
        return;
    reset();
    if (g_openEditorOnNextAppear) {
        g_pendingRows.append(this);
        if (!g_settleScheduled) {
            g_settleScheduled = true;
            // Deferred to the event loop so that all rows shown in this turn have signed up before
            // their positions are compared. The context is the application, since this row may be
            // gone by then.
            QTimer::singleShot(0, qApp, &ColorSwatchRow::settleOpenRequest);
        }
    }
}

void ColorSwatchRow::settleOpenRequest()
{
    g_settleScheduled = false;
    // The list is emptied first, so rows shown from here on start a new round.
    const QList<QPointer<ColorSwatchRow>> rows = std::exchange(g_pendingRows, {});
    if (!g_openEditorOnNextAppear)
        return;
    ColorSwatchRow *top = nullptr;
    QPoint topAt;
    for (const QPointer<ColorSwatchRow> &row : rows) {
        if (!row || !row->isVisible())
            continue;
        const QPoint at = row->mapToGlobal(QPoint(0, 0));
        // The topmost row wins, then the leftmost: of rows at (300, 120), (40, 200) and (80, 120)
        // the last is chosen.
        if (!top || at.y() < topAt.y() || (at.y() == topAt.y() && at.x() < topAt.x())) {
            top = row;
            topAt = at;
        }
    }
    // With no visible row the request stays set for a later show.
    if (!top)
        return;
    // Cleared before the editor opens, because a slot on openChanged may show more rows, which
    // would otherwise sign up for the same request.
    g_openEditorOnNextAppear = false;
    top->setAdding(true);
}

bool ColorSwatchRow::event(QEvent *event)
{
    // The circles are painted, not widgets of their own, so the tip is chosen by position.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int hit = hitSwatch(help->pos());
        if (hit >= 0)
            QToolTip::showText(help->globalPos(), swatches().value(hit).hex(), this);
        else if (hit == -1)
            QToolTip::showText(
                help->globalPos(), QStringLiteral("New color. Pick any color or type a hex code"), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void ColorSwatchRow::mousePressEvent(QMouseEvent *event)
{
    // Another button stores -2, which makes the release do nothing.
    m_pressed = event->button() == Qt::LeftButton ? hitSwatch(event->position()) : -2;
}

void ColorSwatchRow::mouseReleaseEvent(QMouseEvent *event)
{
    const int hit = hitSwatch(event->position());
    // A click counts only when press and release hit the same target: pressing circle 2 and
    // letting go over circle 3 selects nothing.
    const int pressed = std::exchange(m_pressed, -2);
    if (hit != pressed || hit == -2)
        return;
    if (hit == -1) {
        toggleEditor();
        return;
    }
    // The editor, if open, stays open with its text.
    if (m_selection.set)
        m_selection.set(swatches().value(hit));
}

void ColorSwatchRow::paintEvent(QPaintEvent *)
{
    // Remembered for refresh(), which repaints only when the selection differs from this.
    m_shownSelection = selection();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (m_label) {
        painter.setFont(Theme::labelFont());
        painter.setPen(Palette::textSecondary());
        painter.drawText(QRectF(0, 0, width(), lineHeight),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, *m_label);
    }
    const QList<RGBA> colors = swatches();
    // Colours are compared as hex text, so differences too small for hex do not matter, and two
    // equal circles both get the ring.
    const QString selected = selection().hex();
    for (int i = 0; i < colors.size(); ++i) {
        const QRectF rect = swatchRect(i);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors[i].toQColor());
        painter.drawEllipse(rect);
        painter.setPen(QPen(swatchBorder, 1));
        painter.setBrush(Qt::NoBrush);
        // Half a pixel inwards keeps the 1 px line inside the circle's edge; the 2 px ring below
        // moves in by 1 for the same reason.
        painter.drawEllipse(rect.adjusted(0.5, 0.5, -0.5, -0.5));
        if (colors[i].hex() == selected) {
            const QRectF ring(
                rect.center().x() - ringSide / 2, rect.center().y() - ringSide / 2, ringSide, ringSide);
            painter.setPen(QPen(Theme::accent(), 2));
            painter.drawEllipse(ring.adjusted(1, 1, -1, -1));
        }
    }
    const QRectF plus = plusRect();
    QPen border(m_adding ? Theme::accent() : plusDashed, 1);
    // Dash lengths are in pen widths, so with a 1 px pen this is 2 px on, 2 px off.
    if (!m_adding)
        border.setDashPattern({ 2, 2 });
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(plus.adjusted(0.5, 0.5, -0.5, -0.5));
    const double glyph = 8;
    const QImage image
        = Symbols::image(QStringLiteral("plus"), glyph, Palette::textPrimary(), devicePixelRatioF());
    if (!image.isNull())
        painter.drawImage(QPointF(plus.center().x() - glyph / 2, plus.center().y() - glyph / 2), image);
}

// The editor.

ColorSwatchEditor::ColorSwatchEditor(ColorSwatchRow *row)
    : QWidget(row)
    , m_row(row)
    , m_field(new QLineEdit(this))
    , m_cancel(new StyledButton(std::make_shared<SecondaryButtonStyle>(true), QStringLiteral("Cancel"), this))
    , m_add(new StyledButton(std::make_shared<AccentCompactButtonStyle>(), QStringLiteral("Add"), this))
{
    m_field->setFrame(false);
    m_field->setFont(Theme::monoFont());
    m_field->setPlaceholderText(QStringLiteral("#3B2F7A"));
    m_field->setTextMargins(8, 0, 8, 0);
    // The field draws no background or border of its own, since paintEvent() paints both behind
    // it.
    m_field->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; color: white; }"));
    m_field->installEventFilter(this);
    // textEdited fires for the user's typing but not for setText(), so sync() can fill the field
    // without calling back into the row.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) { m_row->setHex(text); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_row->cancelEditor(); });
    connect(m_add, &QAbstractButton::clicked, this, [this] { m_row->addCustomColor(); });
    setCursor(Qt::ArrowCursor);
    sync();
}

QRectF ColorSwatchEditor::squareRect() const
{
    // Each of the rectangles below starts from the bottom of the one before, so a changed height
    // moves everything under it, hit areas included.
    return { padding, padding, ColorSwatchRow::editorWidth - 2 * padding, squareHeight };
}

QRectF ColorSwatchEditor::hueRect() const
{
    return { padding, squareRect().bottom() + padding, squareRect().width(), hueHeight };
}

QRectF ColorSwatchEditor::previewRect() const
{
    // The extra 1 centres the 22 px preview in the 24 px hex row.
    return { padding, hueRect().bottom() + padding + 1, 22, 22 };
}

bool ColorSwatchEditor::showsMessage() const
{
    return !ColorSwatchRow::parseHex(m_row->hex()).has_value();
}

double ColorSwatchEditor::messageHeight() const
{
    return std::ceil(QFontMetricsF(Theme::font(11)).height());
}

// The knob's centre travels the bar's width less one knob, starting half a knob in. For a 216 px
// bar and a 16 px knob, x = 58 gives (58 - 8) / 200 = 0.25. A bar with less than 1 px of travel
// skips the division, which could be by zero.
double ColorSwatchEditor::hueAt(double x, double width)
{
    const double c = width - hueKnob;
    const double t = c >= 1 ? (x - hueKnob / 2) / c : x - hueKnob / 2;
    return std::clamp(t, 0.0, 1.0);
}

QSize ColorSwatchEditor::sizeHint() const
{
    double height = hueRect().bottom() + padding + 24; // the hex row
    // The message adds a line only while the hex does not parse, so the editor grows and shrinks
    // as the user types.
    if (showsMessage())
        height += padding + messageHeight();
    height += padding + 28 + padding; // the buttons
    return { int(ColorSwatchRow::editorWidth), int(std::ceil(height)) };
}

void ColorSwatchEditor::sync()
{
    // setText() moves the cursor to the end, so it is skipped when the texts already match, as
    // they do after a keystroke.
    if (m_field->text() != m_row->hex())
        m_field->setText(m_row->hex());
    m_add->setEnabled(!showsMessage());
    const QSize size = sizeHint();
    if (size != this->size()) {
        resize(size);
        // The row's own size hint includes the editor's height, so its layout has to ask again.
        m_row->updateGeometry();
    }
    update();
}

void ColorSwatchEditor::resizeEvent(QResizeEvent *)
{
    const QRectF preview = previewRect();
    const double fieldLeft = preview.right() + 8;
    m_field->setGeometry(
        int(fieldLeft), int(hueRect().bottom() + padding), int(width() - padding - fieldLeft), 24);
    const QSize add = m_add->sizeHint();
    const QSize cancel = m_cancel->sizeHint();
    // Buttons are placed from the bottom edge, which leaves the message line its room between
    // field and buttons. Cancel is positioned from Add, so Add has to be placed first.
    const int buttonsTop = height() - int(padding) - 28;
    m_add->setGeometry(width() - int(padding) - add.width(), buttonsTop + (28 - add.height()) / 2,
        add.width(), add.height());
    m_cancel->setGeometry(m_add->x() - 8 - cancel.width(), buttonsTop + (28 - cancel.height()) / 2,
        cancel.width(), cancel.height());
}

bool ColorSwatchEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        if (g_typingHook)
            g_typingHook(event->type() == QEvent::FocusIn);
    }
    // The field is only watched here; the event still reaches it through the base class result.
    return QWidget::eventFilter(watched, event);
}

void ColorSwatchEditor::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF p = event->position();
    if (squareRect().contains(p))
        m_drag = Drag::square;
    else if (hueRect().contains(p))
        m_drag = Drag::hue;
    else
        return;
    // Applied on the press itself, so a plain click picks a colour without any movement.
    dragTo(p);
}

void ColorSwatchEditor::mouseMoveEvent(QMouseEvent *event)
{
    // The target is fixed at the press: a drag that leaves the square keeps changing the square's
    // values, clamped to its edges, even over the hue bar.
    if (m_drag != Drag::none)
        dragTo(event->position());
}

void ColorSwatchEditor::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_drag != Drag::none)
        dragTo(event->position());
    m_drag = Drag::none;
}

void ColorSwatchEditor::dragTo(QPointF point)
{
    // Read first so that each drag passes back unchanged the parts it does not control.
    const ColorSwatchRow::HSB hsb = m_row->editorHSB();
    if (m_drag == Drag::square) {
        const QRectF square = squareRect();
        const double s = std::clamp((point.x() - square.left()) / square.width(), 0.0, 1.0);
        // y grows downwards but brightness upwards: a quarter of the way down gives 1 - 0.25 =
        // 0.75.
        const double b = 1 - std::clamp((point.y() - square.top()) / square.height(), 0.0, 1.0);
        m_row->setEditorColor(hsb.hue, s, b);
    } else if (m_drag == Drag::hue) {
        const QRectF bar = hueRect();
        m_row->setEditorColor(hueAt(point.x() - bar.left(), bar.width()), hsb.saturation, hsb.brightness);
    }
}

void ColorSwatchEditor::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF frame(0, 0, width(), height());
    RoundedShape::fill(painter, frame, 10, editorFill);
    RoundedShape::border(painter, frame, 10, editorBorder);

    const ColorSwatchRow::HSB hsb = m_row->editorHSB();
    const QRectF square = squareRect();
    painter.save();
    painter.setClipPath(RoundedShape::path(square, 6));
    // White to the pure hue across, then clear to black down, reproduces saturation and
    // brightness. For red, the middle is first about (255, 128, 128), then halved to (128, 64,
    // 64), which is saturation 0.5 at brightness 0.5.
    QLinearGradient across(square.topLeft(), square.topRight());
    across.setColorAt(0, Qt::white);
    across.setColorAt(1, QColor::fromHsvF(float(std::clamp(hsb.hue, 0.0, 1.0)), 1, 1));
    painter.fillRect(square, across);
    QLinearGradient down(square.topLeft(), square.bottomLeft());
    down.setColorAt(0, QColor(0, 0, 0, 0));
    down.setColorAt(1, Qt::black);
    painter.fillRect(square, down);
    const QPointF knob(square.left() + hsb.saturation * square.width(),
        square.top() + (1 - hsb.brightness) * square.height());
    painter.setPen(QPen(QColor(0, 0, 0, 128), 0.5));
    painter.setBrush(Qt::NoBrush);
    // The white ring below covers radii 4 to 6, so this thin dark line from 6 to 6.5 just
    // surrounds it and keeps it visible on light colours.
    painter.drawEllipse(knob, 6.25, 6.25);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawEllipse(knob, 5, 5);
    // Ends the rounded clip, which would otherwise cut off everything painted below the square.
    painter.restore();

    const QRectF bar = hueRect();
    const QRectF strip(bar.left(), bar.center().y() - hueStrip / 2, bar.width(), hueStrip);
    QLinearGradient hues(strip.topLeft(), strip.topRight());
    // Stops at every sixth are enough, since between those hues only one RGB channel changes, and
    // linearly. The last stop is red again, like the first.
    for (int i = 0; i <= 6; ++i)
        hues.setColorAt(i / 6.0, QColor::fromHsvF(i == 6 ? 1.0f : float(i / 6.0), 1, 1));
    painter.fillPath(RoundedShape::path(strip, hueStrip / 2), hues);
    // The inverse of hueAt(): the left edge moves over the width less one knob, so both formulas
    // must change together.
    const QRectF hueKnobRect(bar.left() + hsb.hue * (bar.width() - hueKnob), bar.top(), hueKnob, hueKnob);
    painter.setPen(QPen(QColor(0, 0, 0, 128), 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(hueKnobRect);

    const QRectF preview = previewRect();
    RoundedShape::fill(painter, preview, 5, m_row->workingColor().toQColor());
    RoundedShape::border(painter, preview, 5, swatchBorder);

    const bool parses = !showsMessage();
    // Uses the field's real geometry, so the painted frame follows whatever resizeEvent() set.
    const QRectF field = m_field->geometry();
    RoundedShape::fill(painter, field, 6, Theme::background());
    RoundedShape::border(
        painter, field, 6, parses ? Theme::accent() : Theme::withOpacity(Theme::danger(), 0.8));
    if (!parses) {
        painter.setFont(Theme::font(11));
        painter.setPen(Theme::danger());
        // Falls into the extra height that sizeHint() reserves under the same condition.
        painter.drawText(QRectF(padding, field.bottom() + padding, width() - 2 * padding, messageHeight()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, badHexMessage);
    }
}

} // namespace corvelle
