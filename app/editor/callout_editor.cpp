/*
 * Edits one callout, found by its id in the open document's project. refresh() copies the stored
 * callout into m_callout, resolves its style into m_text or m_shape, and then has the controls
 * read those copies; an edit goes the other way, through updateCalloutField() to the document. The
 * first refresh that finds the callout builds the controls for its kind, text or shape, and that
 * choice stays for the life of the editor. The text field also reports to the app whether the user
 * is typing, and takes the focus for a newly placed callout.
 */
#include "app/editor/callout_editor.h"

#include "app/document/project_document.h"
#include "app/editor/card_chips.h"
#include "app/editor/segment_editors.h"
#include "app/state/app_state.h"
#include "app/ui/color_swatch_row.h"
#include "app/ui/slider_row.h"
#include "app/ui/theme.h"
#include "core/model/enum_strings.h"
#include "core/model/recording_timeline.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace corvelle {

namespace {

const QColor rowLabelColor(0x9A, 0x9A, 0xA6);
// Marks a row made by calloutRow() and holds its label, so that rowLabels() can tell rows from the
// other child widgets.
const char *const rowProperty = "calloutRow";

QString cssColor(const QColor &color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF());
}

QLabel *makeLabel(QWidget *parent, const QString &text, const QFont &font, const QColor &color, bool wrap)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(color)));
    label->setWordWrap(wrap);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QVBoxLayout *column(QWidget *widget, int spacing)
{
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Turns a stored value such as "fade" into the chip title "Fade"; an empty string stays empty.
QString capitalised(const QString &text)
{
    return text.left(1).toUpper() + text.mid(1);
}

template <typename T> QList<T> casesOf()
{
    QList<T> list;
    for (T value : allCases<T>())
        list.append(value);
    return list;
}

// The pointer leads into the project's own list, so it must not be kept across an edit; refresh()
// copies the callout for that reason.
const Callout *findCallout(const Project &project, const QUuid &id)
{
    for (const Callout &callout : project.edits.callouts) {
        if (callout.id == id)
            return &callout;
    }
    return nullptr;
}

// A picker is made only for the callout's kind, so a null one is normal here and gives an empty
// list.
std::vector<CardChip *> chipsOf(const auto &picker)
{
    return picker ? picker->chips() : std::vector<CardChip *> {};
}

} // namespace

QList<RGBA> CalloutEditor::textColors()
{
    return { RGBA::fromHex(QStringLiteral("#FFFFFF"), 1), RGBA::fromHex(QStringLiteral("#111114"), 1),
        RGBA::fromHex(QStringLiteral("#7B61FF"), 1), RGBA::fromHex(QStringLiteral("#FFC542"), 1) };
}

QList<RGBA> CalloutEditor::shapeColors()
{
    return { RGBA::fromHex(QStringLiteral("#F2C94C"), 1), RGBA::fromHex(QStringLiteral("#FFFFFF"), 1),
        RGBA::fromHex(QStringLiteral("#7B61FF"), 1), RGBA::fromHex(QStringLiteral("#FF5A5F"), 1) };
}

CalloutEditor::CalloutEditor(AppState &app, ProjectDocument *doc, const QUuid &id, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_doc(doc)
    , m_id(id)
{
    QVBoxLayout *layout = column(this, 12);
    // The kind's parts go above "Show for" once the callout is known.
    m_showFor = new SliderRow(
        QStringLiteral("Show for"), 5, 0.5, 20, [this](double value) { return showForLabel(value); }, {},
        this);
    layout->addWidget(m_showFor);
    connect(m_showFor, &SliderRow::valueChanged, this, [this](double value) {
        // refresh() moves the slider too, and that must not come back as an edit.
        if (m_refreshing || !m_doc)
            return;
        const double limit = combinedDuration(m_doc->project());
        // A callout left past the end of the recordings (one was removed) is not turned inside out.
        if (!(std::min(m_callout.start + value, limit) > m_callout.start))
            return;
        // With a start of 8 and recordings that end at 10, choosing 5 gives an end of 10, not 13.
        // The start is read from the stored callout, not from the copy in m_callout.
        updateCalloutField([value, limit](Callout &c) { c.end = std::min(c.start + value, limit); });
    });
    // Comes last because it sets m_showFor and inserts the kind's controls above it.
    refresh();
}

CalloutEditor::~CalloutEditor()
{
    // An editor destroyed while its field has the focus would otherwise leave the app believing
    // that the user is still typing.
    setTyping(false);
}

// The callout's real length goes along with the slider's value, because the two can differ when
// the end is capped at the end of the recordings.
QString CalloutEditor::showForLabel(double value) const
{
    return showForText(value, m_callout.end - m_callout.start);
}

QString CalloutEditor::showForLabel() const
{
    return showForLabel(m_showFor->value());
}

// One key per callout, shared by the edits made through updateCalloutField() and by both color
// rows.
QString CalloutEditor::coalesceKey(const QUuid &id)
{
    return QStringLiteral("callout.") + id.toString(QUuid::WithoutBraces).toUpper();
}

// The change runs on the document's callout. m_callout keeps the old values until the next
// refresh(), so code after this call must not expect them to be new.
void CalloutEditor::updateCalloutField(const std::function<void(Callout &)> &change)
{
    if (m_doc)
        m_doc->updateCallout(coalesceKey(m_id), m_id, change);
}

void CalloutEditor::setTyping(bool typing)
{
    // Losing the focus and being hidden can both report the end of typing, and the destructor does
    // so again; the app hears of real changes only.
    if (m_typing == typing)
        return;
    m_typing = typing;
    m_app.setTypingInField(typing);
}

QWidget *CalloutEditor::calloutRow(QWidget *parent, const QString &label, QWidget *content)
{
    auto *row = new QWidget(parent);
    row->setProperty(rowProperty, label);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QLabel *title = makeLabel(row, label, Theme::font(12.5), rowLabelColor, false);
    title->setFixedWidth(54);
    layout->addWidget(title, 0, Qt::AlignVCenter);
    // The content may have been made without a parent; from here on the row owns it.
    content->setParent(row);
    layout->addWidget(content, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

QWidget *CalloutEditor::makeColorRow(QWidget *parent, ColorSwatchRow *swatches)
{
    QWidget *row = calloutRow(parent, QStringLiteral("Color"), swatches);
    // Both casts rely on calloutRow() using a horizontal layout with the label as its first item;
    // changing that order breaks this function.
    auto *layout = static_cast<QHBoxLayout *>(row->layout());
    auto *title = static_cast<QLabel *>(layout->itemAt(0)->widget());
    // The label sits on the swatch line (the same as centred while the row is one line), so it stays
    // there when the row's colour editor opens below; the editor is 220 wide, so the label then gives
    // up its spare width rather than push the editor past the card's edge.
    title->setMinimumHeight(int(ColorSwatchRow::lineHeight));
    layout->setAlignment(title, Qt::AlignTop);
    layout->setAlignment(swatches, Qt::AlignTop);
    // With the 220 wide editor open, a row of 280 leaves 60, less than the 64 that label and gap
    // take, so the gap shrinks to 8 and the label to 52, or to its text width if that is larger. A
    // row of 300 leaves 80 and nothing changes. Closing the editor brings back 54 and 10.
    connect(swatches, &ColorSwatchRow::openChanged, row, [row, title, layout](bool open) {
        const int textWidth = title->fontMetrics().horizontalAdvance(title->text()) + 1;
        const int room = row->width() - int(ColorSwatchRow::editorWidth);
        const bool tight = open && room < 54 + 10;
        layout->setSpacing(tight ? 8 : 10);
        title->setFixedWidth(tight ? std::max(textWidth, room - 8) : 54);
    });
    return row;
}

void CalloutEditor::buildText()
{
    m_textPart = new QWidget(this);
    QVBoxLayout *layout = column(m_textPart, 12);

    m_field = new QLineEdit(m_textPart);
    m_field->setPlaceholderText(freshText);
    m_field->setFont(Theme::font(13));
    m_field->setFixedHeight(32);
    m_field->setFrame(false);
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::PlaceholderText, Theme::textTertiary());
    m_field->setPalette(palette);
    // 1 pt border inside the 8-pt corners plus 9 pt of padding: the text sits 10 pt in.
    m_field->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: white; border: 1px solid %2; border-radius: 8px;"
                       " padding: 0px 9px; }"
                       "QLineEdit:focus { border-color: %3; }")
            .arg(Theme::background().name(), cssColor(Theme::faint()), Theme::accent().name()));
    // eventFilter() follows the field's focus and visibility from here.
    m_field->installEventFilter(this);
    layout->addWidget(m_field);
    // textEdited is sent for the user's typing but not for setText(), so refresh() can fill the
    // field without causing an edit.
    connect(m_field, &QLineEdit::textEdited, this,
        [this](const QString &text) { updateCalloutField([text](Callout &c) { c.text = text; }); });
    // Return finishes the edit by clearing the selection; the text has already been stored with
    // each keystroke.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_doc)
            m_doc->setSelection(std::nullopt);
    });

    // Left empty here: rebuildStyleChips() fills it, since the project's styles can change while
    // the editor is open.
    auto *styles = new QWidget(m_textPart);
    m_styleBox = column(styles, 6);
    layout->addWidget(styles);

    auto *sizes = new QWidget;
    // The chip that is lit comes from m_text, the style with the callout's overrides applied,
    // while a tap stores an override on this callout and leaves the shared style as it is.
    m_sizeChips = std::make_unique<WrapChips<TextSize>>(
        sizes, casesOf<TextSize>(),
        [](const TextSize &size) {
            switch (size) {
            case TextSize::small:
                return QStringLiteral("S");
            case TextSize::medium:
                return QStringLiteral("M");
            case TextSize::large:
                return QStringLiteral("L");
            }
            return QString();
        },
        [this] { return m_text.size; },
        [this](const TextSize &size) { updateCalloutField([size](Callout &c) { c.sizeOverride = size; }); });
    layout->addWidget(calloutRow(m_textPart, QStringLiteral("Size"), sizes));

    m_textColor = new ColorSwatchRow(textColors(),
        Binding<RGBA> { [this] { return m_text.color; },
            [this](
                const RGBA &color) { updateCalloutField([color](Callout &c) { c.colorOverride = color; }); },
            coalesceKey(m_id) });
    layout->addWidget(makeColorRow(m_textPart, m_textColor));

    auto *animations = new QWidget;
    // These strings are stored in the callout as they stand; only the chip titles are capitalised.
    m_animateChips = std::make_unique<WrapChips<QString>>(
        animations, QList<QString> { QStringLiteral("none"), QStringLiteral("fade"), QStringLiteral("pop") },
        &capitalised, [this] { return m_callout.animation; },
        [this](const QString &animation) {
            updateCalloutField([animation](Callout &c) { c.animation = animation; });
        });
    layout->addWidget(calloutRow(m_textPart, QStringLiteral("Animate"), animations));

    static_cast<QVBoxLayout *>(this->layout())->insertWidget(0, m_textPart);
}

void CalloutEditor::buildShape()
{
    m_shapePart = new QWidget(this);
    QVBoxLayout *layout = column(m_shapePart, 12);

    auto *styles = new QWidget(m_shapePart);
    m_styleBox = column(styles, 6);
    m_styleBox->addWidget(
        makeLabel(styles, QStringLiteral("Style"), Theme::labelFont(), Theme::textSecondary(), false));
    layout->addWidget(styles);

    // Line, color and fill share one parent so that refresh() can hide them together for a
    // spotlight or a blur, which leaves the style chips in view.
    m_shapeLook = new QWidget(m_shapePart);
    QVBoxLayout *look = column(m_shapeLook, 12);
    auto *lines = new QWidget;
    m_lineChips = std::make_unique<WrapChips<ShapeLine>>(
        lines, casesOf<ShapeLine>(), [](const ShapeLine &line) { return capitalised(rawValue(line)); },
        [this] { return m_shape.line; },
        [this](const ShapeLine &line) { updateCalloutField([line](Callout &c) { c.lineOverride = line; }); });
    look->addWidget(calloutRow(m_shapeLook, QStringLiteral("Line"), lines));

    m_shapeColor = new ColorSwatchRow(shapeColors(),
        Binding<RGBA> { [this] { return m_shape.color; },
            [this](
                const RGBA &color) { updateCalloutField([color](Callout &c) { c.colorOverride = color; }); },
            coalesceKey(m_id) });
    look->addWidget(makeColorRow(m_shapeLook, m_shapeColor));

    auto *fills = new QWidget(m_shapeLook);
    auto *fillRow = new QHBoxLayout(fills);
    fillRow->setContentsMargins(0, 0, 0, 0);
    fillRow->setSpacing(6);
    m_outline = new CardChip(
        QStringLiteral("Outline"), false,
        [this] { updateCalloutField([](Callout &c) { c.fillOverride = ShapeFill::none; }); }, fills);
    m_dim = new CardChip(
        QStringLiteral("Dim the rest"), false,
        [this] { updateCalloutField([](Callout &c) { c.fillOverride = ShapeFill::dimRest; }); }, fills);
    fillRow->addWidget(m_outline, 0, Qt::AlignVCenter);
    fillRow->addWidget(m_dim, 0, Qt::AlignVCenter);
    fillRow->addStretch(1);
    look->addWidget(fills);
    layout->addWidget(m_shapeLook);

    m_svgNote = makeLabel(this,
        QStringLiteral("Uploaded SVG. Drag it on the preview to move it; its own colors are kept."),
        Theme::font(12), Theme::textSecondary(), true);
    auto *column = static_cast<QVBoxLayout *>(this->layout());
    // Both go in at index 0, so the one inserted last ends on top: shape part, note, then "Show
    // for". refresh() shows either the shape part or the note.
    column->insertWidget(0, m_svgNote);
    column->insertWidget(0, m_shapePart);
}

// Makes the style picker again when the ids, names or order of the project's styles have changed,
// and otherwise keeps it. m_doc must be set, which refresh() has checked before it calls this.
void CalloutEditor::rebuildStyleChips(bool text)
{
    QList<std::pair<QUuid, QString>> list;
    if (text) {
        for (const TextStyleDef &style : m_doc->project().edits.textStyles)
            list.append({ style.id, style.name });
    } else {
        for (const ShapeStyleDef &style : m_doc->project().edits.shapeStyles)
            list.append({ style.id, style.name });
    }
    // Checking m_styleHost makes the first call build the picker even when the project has no
    // styles and both lists are empty.
    if (m_styleHost && list == m_styleList)
        return;
    m_styleList = list;
    if (m_styleHost) {
        // Later, and the old picker with it: the tap that renamed a style may still be running in it.
        m_styleHost->hide();
        m_styleBox->removeWidget(m_styleHost);
        // The slot does nothing; its captured copy of the shared pointer keeps the old picker
        // alive until the old host is destroyed.
        connect(m_styleHost, &QObject::destroyed, [keep = m_styleChips] {});
        m_styleHost->deleteLater();
    }
    m_styleHost = new QWidget(m_styleBox->parentWidget());
    QList<QUuid> ids;
    for (const auto &entry : list)
        ids.append(entry.first);
    m_styleChips = std::make_shared<WrapChips<QUuid>>(
        m_styleHost, ids,
        [list](const QUuid &id) {
            for (const auto &entry : list) {
                if (entry.first == id)
                    return entry.second;
            }
            return QString();
        },
        [this, text] {
            // A callout without a chosen style lights the first style in the list, and m_noStyle
            // stands in when the list is empty.
            const std::optional<QUuid> &chosen = text ? m_callout.textStyleID : m_callout.shapeStyleID;
            if (chosen)
                return *chosen;
            return m_styleList.isEmpty() ? m_noStyle : m_styleList.first().first;
        },
        [this, text](const QUuid &id) {
            // Picking a style drops the overrides that belong to it, so the callout takes on the
            // style's look in full. Without the resets, a color chosen earlier would still cover
            // the new style's color.
            updateCalloutField([id, text](Callout &c) {
                if (text) {
                    c.textStyleID = id;
                    c.sizeOverride.reset();
                } else {
                    c.shapeStyleID = id;
                    c.lineOverride.reset();
                    c.fillOverride.reset();
                }
                c.colorOverride.reset();
            });
        });
    m_styleHost->setVisible(!list.isEmpty());
    m_styleBox->addWidget(m_styleHost);
}

bool CalloutEditor::refresh()
{
    // The callout can be gone, for example deleted while its card is open; the editor then hides
    // and returns false.
    const Callout *callout = m_doc ? findCallout(m_doc->project(), m_id) : nullptr;
    // A callout keeps its kind; the parts of another kind are never made for this id.
    const bool shown = callout && (!m_builtKind || *m_builtKind == callout->kind);
    setVisible(shown);
    if (!shown)
        return false;
    // Stays set until the function returns, on whichever path, so the slider handler ignores the
    // setValue() below.
    const QScopedValueRollback<bool> guard(m_refreshing, true);
    m_callout = *callout;
    const Edits &edits = m_doc->project().edits;
    if (!m_builtKind) {
        m_builtKind = callout->kind;
        if (callout->kind == CalloutKind::text)
            buildText();
        else
            buildShape();
    }

    if (m_callout.kind == CalloutKind::text) {
        // Must come before the chips and the color row refresh, because their getters read m_text
        // and m_callout.
        m_text = m_callout.resolvedText(edits.textStyles);
        // While the user is typing the field is ahead or equal, and setText() would move the
        // cursor to the end.
        if (!m_field->hasFocus() && m_field->text() != m_callout.text)
            m_field->setText(m_callout.text);
        rebuildStyleChips(true);
        m_styleChips->refresh();
        m_sizeChips->refresh();
        m_textColor->refresh();
        m_animateChips->refresh();
        // Asked once per editor, so a later refresh does not take the focus back, even if the text
        // is still the placeholder.
        if (!m_focusAsked) {
            m_focusAsked = true;
            // A freshly placed callout: the user types its words at once, over the placeholder text.
            if (m_callout.text == freshText) {
                m_focusPending = true;
                focusFieldSoon();
            }
        }
    } else {
        m_shape = m_callout.resolvedShape(edits.shapeStyles);
        // An uploaded SVG has no style, line, color or fill to choose here, so the note replaces
        // the whole shape part and its controls are not refreshed.
        const bool svg = m_callout.svgFile.has_value();
        m_svgNote->setVisible(svg);
        m_shapePart->setVisible(!svg);
        if (!svg) {
            rebuildStyleChips(false);
            m_styleChips->refresh();
            m_shapeLook->setVisible(
                m_shape.shape != ShapeKind::spotlight && m_shape.shape != ShapeKind::blur);
            m_lineChips->refresh();
            m_shapeColor->refresh();
            m_dim->setOn(m_shape.fill == ShapeFill::dimRest);
            // "Outline" lights for whatever fill is not dimRest, so exactly one of the two chips
            // is on.
            m_outline->setOn(m_shape.fill != ShapeFill::dimRest);
        }
    }
    m_showFor->setValue(m_callout.end - m_callout.start);
    // The label also depends on the length in m_callout, so the row is repainted even if the
    // slider's value stays the same.
    m_showFor->update();
    return true;
}

void CalloutEditor::focusFieldSoon()
{
    // Next turn, once the card is on screen; a card shown later (its block's place not known yet)
    // asks again when the field appears.
    QTimer::singleShot(0, m_field, [this] {
        // The wish may have been met meanwhile, since gaining the focus clears m_focusPending. If
        // the field is not visible yet, the flag stays set and the Show event tries again.
        if (!m_focusPending || !m_field->isVisible())
            return;
        m_focusPending = false;
        m_field->setFocus(Qt::OtherFocusReason);
        m_field->selectAll();
    });
}

bool CalloutEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        switch (event->type()) {
        case QEvent::Show:
            if (m_focusPending)
                focusFieldSoon();
            break;
        case QEvent::FocusIn:
            // The user may click into the field before the timer fires; clearing the flag keeps
            // the timer from selecting the text under the cursor.
            m_focusPending = false;
            setTyping(true);
            break;
        case QEvent::FocusOut:
        // Hide counts as the end of typing as well, so the app's flag does not stay on with the
        // field out of sight.
        case QEvent::Hide:
            setTyping(false);
            break;
        default:
            break;
        }
    }
    // The event is passed on, so the field still handles it as usual.
    return QWidget::eventFilter(watched, event);
}

std::vector<CardChip *> CalloutEditor::styleChips() const
{
    return m_styleHost && !m_styleHost->isHidden() ? chipsOf(m_styleChips) : std::vector<CardChip *> {};
}

std::vector<CardChip *> CalloutEditor::sizeChips() const
{
    return chipsOf(m_sizeChips);
}

std::vector<CardChip *> CalloutEditor::animateChips() const
{
    return chipsOf(m_animateChips);
}

std::vector<CardChip *> CalloutEditor::lineChips() const
{
    return chipsOf(m_lineChips);
}

ColorSwatchRow *CalloutEditor::colorRow() const
{
    // m_textColor exists only in a text editor. For a shape the row counts only while neither the
    // shape part nor its look section is hidden, so an SVG, a spotlight or a blur gives null.
    if (m_textColor)
        return m_textColor;
    return m_shapeLook && !m_shapeLook->isHidden() && m_shapePart && !m_shapePart->isHidden() ? m_shapeColor
                                                                                              : nullptr;
}

QStringList CalloutEditor::rowLabels() const
{
    QStringList labels;
    for (QWidget *row : findChildren<QWidget *>()) {
        const QVariant label = row->property(rowProperty);
        // Visibility is tested relative to this editor: rows in a hidden part are left out, but
        // the list is right even while the editor itself is not on screen.
        if (label.isValid() && row->isVisibleTo(const_cast<CalloutEditor *>(this)))
            labels.append(label.toString());
    }
    return labels;
}

} // namespace corvelle
