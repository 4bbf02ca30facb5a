/*
 * Fills the edit card for the selected timeline block and sends its clicks to the document.
 * setSelection(), a document change and the document's projectChanged and sceneChanged signals end
 * in refresh(), which compares the selection's kind, id and document with what the body was built
 * for. On a difference rebuildBody() makes new widgets; otherwise the present ones are kept and
 * only get new values. The build functions create labels without text, and refresh() fills them,
 * so the two must agree on which parts a kind has. Buttons write to the document only, and the
 * card follows through the signals.
 */
#include "app/editor/edit_card_view.h"

#include "app/editor/audio_card_content.h"
#include "app/editor/callout_editor.h"
#include "app/editor/card_chips.h"
#include "app/state/app_state.h"
#include "app/state/timeline_tool.h"
#include "app/ui/accent_compact_button_style.h"
#include "app/ui/rp_note.h"
#include "app/ui/clock_text.h"
#include "app/ui/shared_styles.h"
#include "app/ui/styled_button.h"
#include "app/ui/theme.h"
#include "core/model/recording_timeline.h"
#include "core/render/render_scene.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace corvelle {

namespace {

const QColor wholeColor(0x8A, 0x8A, 0x96);
const QColor timeColor(0x9A, 0x9A, 0xA6);

QString colorCss(const QColor &color)
{
    return QStringLiteral("color: rgba(%1, %2, %3, %4);").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF());
}

// Plain text is set explicitly because QLabel's default guesses the format, and a string that
// looks like markup would then be rendered as rich text.
QLabel *makeLabel(QWidget *parent, const QFont &font, const QColor &color, bool wrap)
{
    auto *label = new QLabel(parent);
    label->setFont(font);
    label->setStyleSheet(colorCss(color));
    label->setWordWrap(wrap);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// refresh() runs on each project and scene signal, so a label whose text is unchanged is left
// alone.
void setTextIfChanged(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

// Gives the first item with this id, or null when the block is no longer in the list. The pointer
// goes into the list itself, so it must not be kept across a change to the project.
template <typename List>
auto findByID(const List &list, const QUuid &id) -> const typename List::value_type *
{
    for (const auto &item : list) {
        if (item.id == id)
            return &item;
    }
    return nullptr;
}

// With no focus widget the casts all give null and the result is false. Spin boxes are tested
// separately because a QAbstractSpinBox is not a QLineEdit, though it takes typed text too.
bool fieldHasFocus()
{
    QWidget *focus = QApplication::focusWidget();
    return qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus)
        || qobject_cast<QAbstractSpinBox *>(focus);
}

} // namespace

EditCardView::EditCardView(AppState &app, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
{
    setFixedWidth(cardWidth);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(margin, margin, margin, margin);
    m_column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    m_title = makeLabel(this, Theme::font(13, QFont::Bold), Qt::white, false);
    m_whole = makeLabel(this, Theme::font(12), wholeColor, false);
    m_whole->setText(QStringLiteral("whole recording"));
    m_time = makeLabel(this, Theme::font(12, QFont::Normal, true), timeColor, false);
    header->addWidget(m_title, 0, Qt::AlignBaseline);
    header->addStretch(1);
    header->addWidget(m_whole, 0, Qt::AlignBaseline);
    header->addWidget(m_time, 0, Qt::AlignBaseline);
    m_column->addLayout(header);

    // m_body stays for the card's whole life and keeps the body's place between header and footer.
    // The part that changes with the selection is m_bodyContent, which rebuildBody() replaces
    // inside it.
    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    m_column->addWidget(m_body);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(8);
    footer->addStretch(1);
    // "Remove" is just the starting label: refresh() sets the word for the selected kind and hides
    // the button for kinds without such an action.
    m_destructive = new StyledButton(std::make_shared<SecondaryButtonStyle>(true), QStringLiteral("Remove"), this);
    m_done = new StyledButton(std::make_shared<AccentCompactButtonStyle>(), QStringLiteral("Done"), this);
    footer->addWidget(m_destructive);
    footer->addWidget(m_done);
    m_column->addLayout(footer);
    connect(m_destructive, &QAbstractButton::clicked, this, &EditCardView::destructiveAction);
    connect(m_done, &QAbstractButton::clicked, this, &EditCardView::done);

    // "Done" takes Return unless a text field has the keyboard (then Return is the field's).
    m_returnKey = new QShortcut(QKeySequence(Qt::Key_Return), this);
    m_returnKey->setContext(Qt::WindowShortcut);
    connect(m_returnKey, &QShortcut::activated, this, &EditCardView::done);
    // Focus can move between widgets anywhere in the application, so the signal is taken from
    // qApp. The direct call after it sets the starting state, since no focus change may have
    // happened yet.
    connect(qApp, &QApplication::focusChanged, this, &EditCardView::updateDoneShortcut);
    updateDoneShortcut();

    // Moves the card to the application's current document. The old connections are dropped first,
    // otherwise an earlier document that still exists would go on refreshing this card. It is also
    // called once by hand below, because documentChanged reports only later switches, not a
    // document that is already open.
    auto follow = [this] {
        disconnect(m_projectConnection);
        disconnect(m_sceneConnection);
        m_doc = m_app.document();
        if (m_doc) {
            m_projectConnection = connect(m_doc, &ProjectDocument::projectChanged, this, &EditCardView::refresh);
            m_sceneConnection = connect(m_doc, &ProjectDocument::sceneChanged, this, &EditCardView::refresh);
        }
        refresh();
    };
    connect(&m_app, &AppState::documentChanged, this, follow);
    follow();
}

EditCardView::~EditCardView() = default;

void EditCardView::updateDoneShortcut()
{
    m_returnKey->setEnabled(!fieldHasFocus());
}

QString EditCardView::clockAt(const ProjectDocument &doc, double t)
{
    double o = 0;
    if (const auto scene = doc.scene())
        o = scene->timeline.outputTimeClamped(t);
    // NaN, infinity and negative times become 0 here. Together with the cap of 9.0e15 below, this
    // keeps the cast to long long within its range, as casting a double that does not fit is
    // undefined.
    if (!std::isfinite(o) || o < 0)
        o = 0;
    const long long s = (long long)std::trunc(std::min(o, 9.0e15));
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Zoom, layout and speed titles carry the block's start as output time, for example "Zoom ·
// 01:15". If the id is not found in the project, the bare word is returned, so a selection that
// outlives its block still has a title.
QString EditCardView::title(const ProjectDocument &doc, const TimelineSelection &selection)
{
    const Edits &edits = doc.project().edits;
    const QString dot = QStringLiteral(" \u00B7 ");
    using Kind = TimelineSelection::Kind;
    switch (selection.kind) {
    case Kind::zoom:
        if (const auto *zoom = findByID(edits.zooms, selection.id))
            return QStringLiteral("Zoom") + dot + clockAt(doc, zoom->start);
        return QStringLiteral("Zoom");
    case Kind::layout:
        if (const auto *layout = findByID(edits.layouts, selection.id))
            return QStringLiteral("Layout") + dot + clockAt(doc, layout->start);
        return QStringLiteral("Layout");
    case Kind::speed:
        if (const auto *speed = findByID(edits.speeds, selection.id))
            return QStringLiteral("Speed") + dot + clockAt(doc, speed->start);
        return QStringLiteral("Speed");
    case Kind::cut: return QStringLiteral("Part removed");
    case Kind::range: return QStringLiteral("Selected part");
    case Kind::autoSpeed: return QStringLiteral("Typing speed-up");
    case Kind::callout:
        // The order decides the name: a text callout is "Text" whatever else it holds, then one
        // with an SVG file is "SVG", and only the rest are named after their resolved shape. The
        // call is qualified with the namespace because this member function hides the free
        // title().
        if (const auto *callout = findByID(edits.callouts, selection.id)) {
            if (callout->kind == CalloutKind::text)
                return QStringLiteral("Text");
            if (callout->svgFile)
                return QStringLiteral("SVG");
            return corvelle::title(callout->resolvedShape(edits.shapeStyles).shape);
        }
        return QStringLiteral("Overlay");
    case Kind::screen: return QStringLiteral("Recording");
    case Kind::defaultLayout: return QStringLiteral("Default layout");
    case Kind::audio: return QStringLiteral("Audio");
    }
    return {};
}

// Refreshes even when kind and id are the same as before, because the time range may have moved.
// That case keeps the widgets and changes only the texts.
void EditCardView::setSelection(const std::optional<TimelineSelection> &selection)
{
    m_selection = selection;
    refresh();
}

// Adds an empty wrapping label to the body and to m_texts. refresh() addresses these labels by
// index, so the order of addText() calls in a build function is part of the contract with the
// matching case there.
QLabel *EditCardView::addText(const QFont &font, const QColor &color)
{
    QLabel *label = makeLabel(m_bodyContent, font, color, true);
    m_bodyContent->layout()->addWidget(label);
    m_texts.append(label);
    return label;
}

// Only creates the button; the caller must put it into a layout and connect it.
StyledButton *EditCardView::addButton(QWidget *parent, const QString &text)
{
    return new StyledButton(std::make_shared<SecondaryButtonStyle>(true), text, parent);
}

// Replaces the body with one for the current selection, or leaves it empty when there is none. The
// pointers to body parts are cleared first, since they refer to widgets of the old content, and a
// kind that does not set one must leave it null for refreshEditor() and the public getters.
void EditCardView::rebuildBody()
{
    m_rateChips.reset();
    m_texts.clear();
    m_restoreCuts = m_resetTrim = nullptr;
    m_zoomEditor = nullptr;
    m_layoutEditor = nullptr;
    m_speedEditor = nullptr;
    m_calloutEditor = nullptr;
    if (m_bodyContent) {
        // Later: the click that changed the selection may still be running inside the old body.
        m_bodyContent->hide();
        // Deletion waits for the event loop, so the old content is hidden and taken out of the
        // layout now; otherwise it would share the card with the new body until then.
        m_bodyLayout->removeWidget(m_bodyContent);
        m_bodyContent->deleteLater();
        m_bodyContent = nullptr;
    }
    // Records what this body was made for. refresh() compares against these three values to choose
    // between updating in place and building again.
    m_builtKind = m_selection ? std::optional(m_selection->kind) : std::nullopt;
    m_builtID = m_selection ? m_selection->id : QUuid();
    m_builtDoc = m_doc;
    if (!m_selection)
        return;
    m_bodyContent = new QWidget(m_body);
    auto *layout = new QVBoxLayout(m_bodyContent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_bodyLayout->addWidget(m_bodyContent);
    using Kind = TimelineSelection::Kind;
    switch (m_selection->kind) {
    case Kind::cut: buildCut(); break;
    case Kind::range: buildRange(); break;
    case Kind::autoSpeed: buildAutoSpeed(); break;
    case Kind::screen: buildScreen(); break;
    case Kind::audio: layout->addWidget(new AudioCardContent(m_app, m_bodyContent)); break;
    case Kind::zoom:
    case Kind::layout:
    case Kind::defaultLayout:
    case Kind::speed:
    case Kind::callout: buildEditor(); break;
    default: break;
    }
    m_bodyContent->show();
}

void EditCardView::buildCut()
{
    addText(Theme::bodyFont(), Theme::textSecondary());
}

void EditCardView::buildRange()
{
    addText(Theme::bodyFont(), Theme::textSecondary());
    auto *row = new QWidget(m_bodyContent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QLabel *speedUp = makeLabel(row, Theme::labelFont(), Theme::textSecondary(), false);
    speedUp->setText(QStringLiteral("Speed up"));
    layout->addWidget(speedUp, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    for (double rate : { 1.5, 2.0, 4.0 }) {
        StyledButton *button = addButton(row, formatSeconds(rate) + QStringLiteral("\u00D7"));
        layout->addWidget(button, 0, Qt::AlignVCenter);
        // The range is read at the click and not captured when the button is made: a range that
        // changes while its kind and id stay does not rebuild the body, so a captured one could be
        // out of date. The kind is checked again because an old body lives on for a while after
        // the selection has changed.
        connect(button, &QAbstractButton::clicked, this, [this, rate] {
            if (!m_doc || !m_selection || m_selection->kind != TimelineSelection::Kind::range)
                return;
            const TimeRange range = m_selection->timeRange;
            m_doc->addSpeedSegment(range.start, range.end, rate);
        });
    }
    m_bodyContent->layout()->addWidget(row);
}

void EditCardView::buildAutoSpeed()
{
    addText(Theme::bodyFont(), Theme::textSecondary());
    auto *chipsHost = new QWidget(m_bodyContent);
    // The chips take the current rate from m_typingRate through a callback, and a click writes
    // only to the document. The member catches up in refresh(), which sets it before it refreshes
    // the chips.
    m_rateChips = std::make_unique<WrapChips<double>>(
        chipsHost, QList<double> { 2, 3, 4, 6 }, [](const double &rate) { return formatSeconds(rate) + QStringLiteral("\u00D7"); },
        [this] { return m_typingRate; },
        [this](const double &rate) {
            if (m_doc)
                m_doc->setTypingSpeed(rate);
        });
    m_bodyContent->layout()->addWidget(chipsHost);
    m_bodyContent->layout()->addWidget(new RPNote(QStringLiteral("Applies to every typing stretch."), m_bodyContent));
    auto *row = new QWidget(m_bodyContent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    StyledButton *off = addButton(row, QStringLiteral("Turn off typing speed-up"));
    layout->addWidget(off);
    layout->addStretch(1);
    connect(off, &QAbstractButton::clicked, this, [this] {
        if (!m_doc)
            return;
        m_doc->turnOffTypingSpeedUp();
        m_doc->setSelection(std::nullopt);
    });
    m_bodyContent->layout()->addWidget(row);
}

// The first label gets the kept and recorded durations, the second the trim and the number of
// cuts. Both buttons are kept in members because refresh() shows them only while there is
// something to undo.
void EditCardView::buildScreen()
{
    addText(Theme::bodyFont(), Theme::textSecondary());
    addText(Theme::font(11), Theme::textTertiary());
    m_bodyContent->layout()->addWidget(
        new RPNote(QStringLiteral("Drag the white handles to trim. Drag across the lane to select a part to cut or speed up."), m_bodyContent));
    auto *row = new QWidget(m_bodyContent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_restoreCuts = addButton(row, QStringLiteral("Restore all cuts"));
    m_resetTrim = addButton(row, QStringLiteral("Reset trim"));
    layout->addWidget(m_restoreCuts);
    layout->addWidget(m_resetTrim);
    layout->addStretch(1);
    connect(m_restoreCuts, &QAbstractButton::clicked, this, [this] {
        if (m_doc)
            m_doc->restoreAllCuts();
    });
    connect(m_resetTrim, &QAbstractButton::clicked, this, [this] {
        if (m_doc)
            m_doc->resetTrim();
    });
    m_bodyContent->layout()->addWidget(row);
}

// Works before or after a zoom editor exists: the editor asks through the card, and the refresh
// makes a present editor read again. An empty source is allowed and answers with no picture.
void EditCardView::setThumbnailSource(CardThumbnails thumbnails)
{
    m_thumbnails = std::move(thumbnails);
    refresh();
}

// Makes the one editor that belongs to the selected kind and remembers it in its typed pointer.
// The editor is given the document and the id for good, which is why a change of either needs a
// new body. The default layout has no id, so its LayoutEditor gets nullopt instead.
void EditCardView::buildEditor()
{
    using Kind = TimelineSelection::Kind;
    QWidget *editor = nullptr;
    const QUuid id = m_selection->id;
    switch (m_selection->kind) {
    case Kind::zoom:
        // The thumbnails are read through the card, so a later source reaches an editor already built.
        editor = m_zoomEditor = new ZoomEditor(
            m_doc, id, [this](double t) { return m_thumbnails ? m_thumbnails(t) : std::nullopt; }, m_bodyContent);
        break;
    case Kind::layout: editor = m_layoutEditor = new LayoutEditor(m_doc, id, m_bodyContent); break;
    case Kind::defaultLayout: editor = m_layoutEditor = new LayoutEditor(m_doc, std::nullopt, m_bodyContent); break;
    case Kind::speed: editor = m_speedEditor = new SpeedEditor(m_doc, id, m_bodyContent); break;
    case Kind::callout: editor = m_calloutEditor = new CalloutEditor(m_app, m_doc, id, m_bodyContent); break;
    default: return;
    }
    m_bodyContent->layout()->addWidget(editor);
}

// At most one of these pointers is set, as rebuildBody() clears them all and buildEditor() sets a
// single one. The audio content has no pointer here and is refreshed in refresh().
void EditCardView::refreshEditor()
{
    if (m_zoomEditor)
        m_zoomEditor->refresh();
    if (m_layoutEditor)
        m_layoutEditor->refresh();
    if (m_speedEditor)
        m_speedEditor->refresh();
    if (m_calloutEditor)
        m_calloutEditor->refresh();
}

void EditCardView::refresh()
{
    if (!m_selection || !m_doc) {
        // Without a selection the first call removes the old body and empties m_builtKind; further
        // calls then have nothing to do.
        if (m_builtKind)
            rebuildBody();
        return;
    }
    // The document is compared as well as the kind and id, because editors hold the document they
    // were built with and would otherwise go on showing the previous one.
    if (m_builtKind != m_selection->kind || m_builtID != m_selection->id || m_builtDoc != m_doc)
        rebuildBody();
    else
        refreshEditor(); // a new editor has just read the project

    const Project &project = m_doc->project();
    const TimelineSelection &selection = *m_selection;
    using Kind = TimelineSelection::Kind;
    setTextIfChanged(m_title, title(*m_doc, selection));
    m_whole->setVisible(selection.kind == Kind::audio);
    const Callout *callout = selection.kind == Kind::callout ? findByID(project.edits.callouts, selection.id) : nullptr;
    m_time->setVisible(callout != nullptr);
    if (callout)
        setTextIfChanged(m_time, clockAt(*m_doc, callout->start) + QStringLiteral(" to ") + clockAt(*m_doc, callout->end));

    // Used by the cut, range and typing texts, with one decimal: a range from 3.0 to 5.5 reads
    // "2.5 seconds selected".
    const double length = selection.timeRange.end - selection.timeRange.start;
    switch (selection.kind) {
    case Kind::cut:
        setTextIfChanged(m_texts[0], QStringLiteral("%1 seconds removed. Restore brings them back.").arg(length, 0, 'f', 1));
        break;
    case Kind::range:
        setTextIfChanged(m_texts[0], QStringLiteral("%1 seconds selected").arg(length, 0, 'f', 1));
        break;
    case Kind::autoSpeed:
        // Must be set before m_rateChips->refresh(), which reads this member to find the selected
        // chip.
        m_typingRate = project.edits.typingSpeedUp.speed;
        setTextIfChanged(m_texts[0], QStringLiteral("%1s of typing plays at %2\u00D7").arg(length, 0, 'f', 1).arg(formatSeconds(m_typingRate)));
        m_rateChips->refresh();
        break;
    case Kind::screen: {
        const double recorded = combinedDuration(project);
        // Before there is a scene the kept duration counts as 0. The recorded duration comes from
        // the project and does not need one.
        const double kept = m_doc->scene() ? m_doc->scene()->timeline.outputDuration() : 0;
        setTextIfChanged(m_texts[0], clockText(kept, true) + QStringLiteral(" kept of ") + clockText(recorded, true) + QStringLiteral(" recorded"));
        const qsizetype cuts = project.edits.cuts.size();
        // A trim end that is not set means the end of the recording, so the recorded duration
        // stands in for it. Zero and several cuts take the plural: "0 cuts", "1 cut", "2 cuts".
        setTextIfChanged(m_texts[1], QStringLiteral("Trim ") + clockText(project.edits.trimStart, true) + QStringLiteral(" to ")
                                         + clockText(project.edits.trimEnd.value_or(recorded), true) + QStringLiteral(" \u00B7 ")
                                         + QString::number(cuts) + QStringLiteral(" cut") + (cuts == 1 ? QString() : QStringLiteral("s")));
        m_restoreCuts->setVisible(cuts > 0);
        m_resetTrim->setVisible(project.edits.trimStart > 0 || project.edits.trimEnd.has_value());
        break;
    }
    case Kind::audio:
        if (auto *audio = m_bodyContent->findChild<AudioCardContent *>())
            audio->refresh();
        break;
    default:
        break;
    }

    // An empty string means the kind has no destructive action and hides the button, as for the
    // whole recording, the default layout, audio and the typing speed-up.
    QString destructive;
    switch (selection.kind) {
    case Kind::zoom:
    case Kind::layout:
    case Kind::speed: destructive = QStringLiteral("Remove"); break;
    case Kind::cut: destructive = QStringLiteral("Restore"); break;
    case Kind::range: destructive = QStringLiteral("Cut"); break;
    case Kind::callout: destructive = QStringLiteral("Delete"); break;
    default: break;
    }
    if (!destructive.isEmpty() && m_destructive->label().title != destructive)
        m_destructive->setLabel(ButtonLabel { destructive, {}, 0 });
    m_destructive->setVisible(!destructive.isEmpty());
    // An editor whose item is gone hides itself; the body then takes no room.
    bool shown = false;
    // isHidden() asks for each part's own state. isVisible() would also be false while m_body is
    // hidden, so a body hidden once could not come back.
    if (m_bodyContent) {
        for (QWidget *part : m_bodyContent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            shown = shown || !part->isHidden();
    }
    m_body->setVisible(shown);
}

// For a range the action adds a cut; for other kinds the document deletes its own selection, which
// for a cut block is the button labelled "Restore".
void EditCardView::destructiveAction()
{
    if (!m_doc || !m_selection)
        return;
    if (m_selection->kind != TimelineSelection::Kind::range) {
        m_doc->deleteSelection();
        return;
    }
    const TimeRange range = m_selection->timeRange;
    const double length = range.end - range.start;
    // Written as a negation so that NaN is refused along with reversed and tiny ranges. A range
    // from 2.00 to 2.04 is 0.04 long, so nothing happens and it stays selected.
    if (!(length > 0.05))
        return;
    // Range and length are local copies because clearing the selection may reset m_selection
    // before the toast reads them.
    m_doc->addCut(range.start, range.end);
    m_doc->setSelection(std::nullopt);
    m_app.ui().showCutToast(length, range.start);
}

// Only clears the document's selection; the card neither hides itself nor touches m_selection
// here.
void EditCardView::done()
{
    if (m_doc)
        m_doc->setSelection(std::nullopt);
}

QString EditCardView::titleText() const
{
    return m_title->text();
}

// Visibility is asked relative to the card, so the text is also returned while the card itself is
// not on screen.
QString EditCardView::timeText() const
{
    return m_time->isVisibleTo(const_cast<EditCardView *>(this)) ? m_time->text() : QString();
}

// Searches the whole tree below the body content, so labels in nested rows such as "Speed up" are
// included. Hidden parts are skipped, and without a body the list is empty.
QStringList EditCardView::bodyTexts() const
{
    QStringList texts;
    if (!m_bodyContent)
        return texts;
    for (QWidget *widget : m_bodyContent->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(m_bodyContent))
            continue;
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts.append(label->text());
        else if (auto *note = qobject_cast<RPNote *>(widget))
            texts.append(note->text());
    }
    return texts;
}

QList<QAbstractButton *> EditCardView::bodyButtons() const
{
    QList<QAbstractButton *> buttons;
    if (!m_bodyContent)
        return buttons;
    for (QAbstractButton *button : m_bodyContent->findChildren<QAbstractButton *>()) {
        if (button->isVisibleTo(m_bodyContent))
            buttons.append(button);
    }
    return buttons;
}

} // namespace corvelle
