/*
 * Builds the three panels that edit one zoom, layout or speed segment of a project. A control does
 * not keep an edit itself: it passes a change to the document, which looks the segment up by id
 * and alters it there. refresh() then runs the other way, copying the stored segment into cached
 * members first and into the widgets after, since chips, picker and labels read those members
 * through callbacks. The constructors connect to no document signal, so the owner has to call
 * refresh() after a change. Its result is false, and the panel hidden, once the segment or
 * document is gone.
 */
#include "app/editor/segment_editors.h"

#include "app/document/project_document.h"
#include "app/editor/card_chips.h"
#include "app/state/timeline_tool.h"
#include "app/ui/focus_picker.h"
#include "app/ui/rp_note.h"
#include "app/ui/slider_row.h"
#include "app/ui/theme.h"
#include "app/ui/toggle_row.h"
#include "core/model/enum_strings.h"
#include "core/model/recording_timeline.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <cmath>

namespace corvelle {

namespace {

const QColor hintColor(0x8A, 0x8A, 0x96);
const QColor easeValueColor(0xC9, 0xC9, 0xD1);

QLabel *makeLabel(QWidget *parent, const QString &text, const QFont &font, const QColor &color, bool wrap)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    // The colour goes in through the style sheet, with alpha as a fraction from 0 to 1, so a
    // translucent theme colour keeps its opacity.
    label->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4);")
                             .arg(color.red())
                             .arg(color.green())
                             .arg(color.blue())
                             .arg(color.alphaF()));
    label->setWordWrap(wrap);
    // Plain text stops QLabel from guessing the format and reading markup into a string that
    // happens to contain tags.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel *sectionLabel(QWidget *parent, const QString &text)
{
    return makeLabel(parent, text, Theme::labelFont(), Theme::textSecondary(), false);
}

QString rateLabel(const double &rate)
{
    return formatSeconds(rate) + QStringLiteral("\u00D7");
}

// Gives a pointer into the list itself, const when the list is const, or null when no item has the
// id. It is good only until the list is next changed, so callers use it at once and keep the id
// instead. The decltype is never evaluated, so an empty list is fine.
template <typename List> auto findByID(List &list, const QUuid &id) -> decltype(&list[0])
{
    for (auto &item : list) {
        if (item.id == id)
            return &item;
    }
    return nullptr;
}

QVBoxLayout *column(QWidget *widget, int spacing)
{
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The chips of a WrapChips sit on a host of their own so the picker wraps inside the card's width.
QWidget *chipHost(QWidget *parent)
{
    auto *host = new QWidget(parent);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without height-for-width the parent layout would not ask for more height when a narrow card
    // wraps the chips onto a second line.
    policy.setHeightForWidth(true);
    host->setSizePolicy(policy);
    return host;
}

} // namespace

// MARK: Zoom

ZoomEditor::ZoomEditor(ProjectDocument *doc, const QUuid &id, CardThumbnails thumbnails, QWidget *parent)
    : QWidget(parent)
    , m_doc(doc)
    , m_id(id)
    , m_thumbnails(std::move(thumbnails))
{
    QVBoxLayout *layout = column(this, 10);

    auto *chips = chipHost(this);
    auto *flow = new FlowLayout(chips, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    // refresh() lights these chips by position, so the order 1.5, 2, 3 has to match the index
    // mapping there.
    for (double level : { 1.5, 2.0, 3.0 }) {
        auto *chip = new CardChip(
            rateLabel(level), false,
            [this, level] { updateZoom([level](ZoomSegment &z) { z.scale = level; }); }, chips);
        flow->addWidget(chip);
        m_levels.append(chip);
    }
    m_follow = new CardChip(
        QStringLiteral("Follow cursor"), false,
        [this] { updateZoom([](ZoomSegment &z) { z.followCursor = !z.followCursor; }); }, chips);
    flow->addWidget(m_follow);
    layout->addWidget(chips);

    layout->addWidget(makeLabel(this,
        QStringLiteral("Picks apply straight away. Click away to close; drag the block's edges to change how "
                       "long it lasts."),
        Theme::font(11.5), hintColor, true));

    auto *easeRow = new QWidget(this);
    easeRow->setToolTip(QStringLiteral("How long the zoom in and out take. Off is a constant-speed move."));
    auto *easeLayout = new QHBoxLayout(easeRow);
    easeLayout->setContentsMargins(0, 0, 0, 0);
    easeLayout->setSpacing(8);
    easeLayout->addWidget(sectionLabel(easeRow, QStringLiteral("Ease in and out")), 0, Qt::AlignVCenter);
    easeLayout->addStretch(1);
    m_ease = new RowSlider(0, easeMaximum, easeRow);
    m_ease->setFixedWidth(110);
    m_ease->setAccessibleName(QStringLiteral("Ease in and out"));
    easeLayout->addWidget(m_ease, 0, Qt::AlignVCenter);
    m_easeText = makeLabel(easeRow, QString(), Theme::font(11, QFont::Normal, true), easeValueColor, false);
    m_easeText->setFixedWidth(30);
    m_easeText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    easeLayout->addWidget(m_easeText, 0, Qt::AlignVCenter);
    layout->addWidget(easeRow);
    connect(m_ease, &RowSlider::valueChanged, this, [this](double value) {
        // refresh() moves the slider too. Without this check such a move could be written back as
        // an edit, rounding the stored ease and clearing isAuto.
        if (!m_refreshing)
            updateZoom([value](ZoomSegment &z) { applyEase(z, value); });
    });

    m_showFor = new SliderRow(
        QStringLiteral("Show for"), 5, 0.5, 20, [this](double value) { return showForLabel(value); }, {},
        this);
    layout->addWidget(m_showFor);
    connect(m_showFor, &SliderRow::valueChanged, this, [this](double value) {
        if (m_refreshing || !m_doc)
            return;
        // The end may not pass the end of the recordings. With a start of 10 and a limit of 12, a
        // value of 5 gives an end of 12, not 15; with a limit of 9 the end would fall before the
        // start, so nothing is changed.
        const double limit = combinedDuration(m_doc->project());
        // A zoom left past the end of the recordings (one was removed) is not turned inside out.
        if (!(std::min(m_zoom.start + value, limit) > m_zoom.start))
            return;
        updateZoom([value, limit](ZoomSegment &z) { z.end = std::min(z.start + value, limit); });
    });

    layout->addWidget(sectionLabel(this, QStringLiteral("Aim \u2014 drag to point the zoom")));
    // The picker reads the focus from the cached m_zoom but writes to the document, so a drag
    // shows in m_zoom only after the next refresh(). It uses the same key as updateZoom.
    m_picker = new FocusPicker(
        Binding<Point> { [this] { return m_zoom.focus; },
            [this](const Point &focus) { updateZoom([focus](ZoomSegment &z) { z.focus = focus; }); },
            coalesceKey(id) },
        this);
    m_picker->setMaximumHeight(int(pictureMaxHeight));
    layout->addWidget(m_picker);

    // Has to come last, as it sets values on the controls created above.
    refresh();
}

ZoomEditor::~ZoomEditor() = default;

// Lets the label tell the true length when it lies outside the slider's 0.5 to 20 range. For a 25
// s zoom the clamped length is 20, so a value of 20 reads "25.0s"; moved to 12, it reads "12.0s".
// A 0.3 s zoom at value 0.5 reads "0.3s".
QString showForText(double value, double length)
{
    return QString::asprintf("%.1fs", value == std::clamp(length, 0.5, 20.0) ? length : value);
}

QString ZoomEditor::showForLabel(double value) const
{
    return showForText(value, m_zoom.end - m_zoom.start);
}

QString ZoomEditor::showForLabel() const
{
    return showForLabel(m_showFor->value());
}

// One key per zoom, shared by all the edits this editor makes to it, whichever control they come
// from.
QString ZoomEditor::coalesceKey(const QUuid &id)
{
    return QStringLiteral("zoom.") + id.toString(QUuid::WithoutBraces).toUpper();
}

// Picks a level for any scale, so one level chip is lit even when the scale matches none. The
// comparisons are strict, so a tie goes to the lower level: 1.75 gives 1.5 and 2.5 gives 2, while
// 2.6 gives 3.
double ZoomEditor::nearestLevel(double scale)
{
    double level = 1.5;
    if (std::fabs(2 - scale) < std::fabs(level - scale))
        level = 2;
    if (std::fabs(3 - scale) < std::fabs(level - scale))
        level = 3;
    return level;
}

double ZoomEditor::easeValue(const ZoomSegment &zoom)
{
    return zoom.ease ? zoom.effectiveEaseDuration() : 0;
}

void ZoomEditor::applyEase(ZoomSegment &zoom, double value)
{
    // Written as a negation so that NaN also turns easing off. easeDuration is left as it was, so
    // switching off does not erase the stored length.
    if (!(value >= easeOffBelow)) {
        zoom.ease = false;
        return;
    }
    zoom.ease = true;
    // Stored in tenths of a second, the precision the label shows: 0.74 becomes 0.7.
    zoom.easeDuration = std::round(value * 10) / 10;
}

// Uses the same threshold as applyEase, so "Off" appears for the values that switch easing off.
QString ZoomEditor::easeText(double value)
{
    return value < easeOffBelow ? QStringLiteral("Off") : QString::asprintf("%.1fs", value);
}

QString ZoomEditor::easeLabelText() const
{
    return m_easeText->text();
}

// Applies the change to the stored zoom, not to the m_zoom copy, which catches up in refresh(). If
// the zoom has been deleted meanwhile, the lookup gives null and no segment is touched.
void ZoomEditor::updateZoom(const std::function<void(ZoomSegment &)> &change)
{
    if (!m_doc)
        return;
    const QUuid id = m_id;
    m_doc->mutate(coalesceKey(id), [&](Project &project) {
        if (ZoomSegment *zoom = findByID(project.edits.zooms, id)) {
            change(*zoom);
            // Any edit by hand, even of the ease alone, makes the zoom count as no longer
            // automatic.
            zoom->isAuto = false;
        }
    });
}

bool ZoomEditor::refresh()
{
    const ZoomSegment *zoom = m_doc ? findByID(m_doc->project().edits.zooms, m_id) : nullptr;
    setVisible(zoom != nullptr);
    if (!zoom)
        return false;
    // Copied before the widgets are set, because the "Show for" label and the picker's binding
    // read m_zoom. When the zoom is gone, the last copy stays.
    m_zoom = *zoom;
    // Keeps the sliders' valueChanged handlers from treating the values below as edits, and puts
    // the flag back on leaving the function.
    const QScopedValueRollback<bool> guard(m_refreshing, true);
    const double level = nearestLevel(m_zoom.scale);
    for (int i = 0; i < m_levels.size(); ++i)
        m_levels[i]->setOn(i == (level == 1.5 ? 0 : level == 2 ? 1 : 2));
    m_follow->setOn(m_zoom.followCursor);

    const double ease = easeValue(m_zoom);
    m_ease->setValue(ease);
    const QString easeLabel = easeText(ease);
    if (m_easeText->text() != easeLabel)
        m_easeText->setText(easeLabel);

    m_showFor->setValue(m_zoom.end - m_zoom.start);
    // The label depends on the real length as well as on the slider value. Going from 25 s to 30 s
    // leaves the clamped value at 20, so the row needs a repaint of its own to change its text.
    m_showFor->update();

    const Project &project = m_doc->project();
    const std::optional<Clip> main = project.mainClip();
    // The floor of 1 avoids dividing by a zero height. With no main clip the picker falls back to
    // 16:9.
    m_picker->setAspect(main ? main->pixelSize.width / std::max(main->pixelSize.height, 1.0) : 16.0 / 9.0);
    m_picker->setScale(m_zoom.scale);
    // Asks for the picture at the middle of the zoom: one from 4 to 10 uses time 7. With no
    // provider or no picture, a null image replaces the earlier one, so a stale frame does not
    // remain.
    std::optional<QImage> image
        = m_thumbnails ? m_thumbnails((m_zoom.start + m_zoom.end) * 0.5) : std::nullopt;
    m_picker->setImage(image.value_or(QImage()));
    m_picker->refresh();
    return true;
}

// MARK: Layout

LayoutEditor::LayoutEditor(ProjectDocument *doc, const std::optional<QUuid> &id, QWidget *parent)
    : QWidget(parent)
    , m_doc(doc)
    , m_id(id)
{
    QVBoxLayout *layout = column(this, 12);

    auto *show = new QWidget(this);
    QVBoxLayout *showLayout = column(show, 6);
    showLayout->addWidget(sectionLabel(show, QStringLiteral("Show")));
    QWidget *kinds = chipHost(show);
    // The chips take their selection from m_kind, so refresh() sets that member before it
    // refreshes them.
    m_kindChips = std::make_unique<WrapChips<LayoutKind>>(
        kinds,
        QList<LayoutKind> {
            LayoutKind::hidden, LayoutKind::bubble, LayoutKind::split, LayoutKind::cameraFull },
        &LayoutEditor::kindLabel, [this] { return m_kind; },
        [this](const LayoutKind &kind) { setLayoutKind(kind); });
    showLayout->addWidget(kinds);
    layout->addWidget(show);

    // The id decides what is edited: with one, a layout segment including its transition; without
    // one, the project's default layout, which has no transition. m_transitionChips then stays
    // null, and other methods test for that.
    if (m_id) {
        auto *transition = new QWidget(this);
        transition->setToolTip(QStringLiteral("Cut switches instantly. Slide moves into place. Fade dims the "
                                              "old arrangement and brings in the new one."));
        auto *row = new QHBoxLayout(transition);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(sectionLabel(transition, QStringLiteral("Transition")), 0, Qt::AlignVCenter);
        row->addStretch(1);
        auto *transitions = new QWidget(transition);
        QList<LayoutTransition> options;
        for (LayoutTransition option : allCases<LayoutTransition>())
            options.append(option);
        m_transitionChips = std::make_unique<WrapChips<LayoutTransition>>(
            transitions, options,
            [](const LayoutTransition &option) {
                // Only the first letter is raised, so a raw value of "slide" reads "Slide".
                const QString raw = rawValue(option);
                return raw.left(1).toUpper() + raw.mid(1);
            },
            [this] { return m_transition; },
            [this](const LayoutTransition &option) { setLayoutTransition(option); });
        row->addWidget(transitions, 0, Qt::AlignVCenter);
        layout->addWidget(transition);
        m_note = new RPNote(
            QStringLiteral(
                "This recording has no camera track, so Bubble, Side by side and Camera look like Screen."),
            this);
    } else {
        m_note = new RPNote(QStringLiteral("Used until the first layout change."), this);
    }
    layout->addWidget(m_note);
    refresh();
}

LayoutEditor::~LayoutEditor() = default;

// The kinds describe the camera, the labels what the viewer sees: with the camera hidden only the
// screen is left, hence "Screen".
QString LayoutEditor::kindLabel(LayoutKind kind)
{
    switch (kind) {
    case LayoutKind::hidden:
        return QStringLiteral("Screen");
    case LayoutKind::bubble:
        return QStringLiteral("Bubble");
    case LayoutKind::split:
        return QStringLiteral("Side by side");
    case LayoutKind::cameraFull:
        return QStringLiteral("Camera");
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets compilers
    // warn when a new kind has no label.
    return {};
}

const std::vector<CardChip *> &LayoutEditor::kindChips() const
{
    return m_kindChips->chips();
}

const std::vector<CardChip *> &LayoutEditor::transitionChips() const
{
    // The function returns a reference, so the empty result has to outlive the call.
    static const std::vector<CardChip *> none;
    return m_transitionChips ? m_transitionChips->chips() : none;
}

void LayoutEditor::setLayoutKind(LayoutKind kind)
{
    if (!m_doc)
        return;
    // Without an id the choice goes to the document's default layout and no segment is looked up.
    if (!m_id) {
        m_doc->setDefaultLayout(kind);
        return;
    }
    const QUuid id = *m_id;
    // Passes no coalescing key, unlike the zoom edits: a chip click is a single step, not a stream
    // of slider values.
    m_doc->mutate(std::nullopt, [&](Project &project) {
        if (LayoutSegment *segment = findByID(project.edits.layouts, id))
            segment->layout = kind;
    });
}

void LayoutEditor::setLayoutTransition(LayoutTransition transition)
{
    if (!m_doc || !m_id)
        return;
    const QUuid id = *m_id;
    m_doc->mutate(std::nullopt, [&](Project &project) {
        if (LayoutSegment *segment = findByID(project.edits.layouts, id))
            segment->transition = transition;
    });
}

// The default-layout editor stays visible as long as there is a document; a segment editor also
// needs its segment. If the lookup fails, m_kind and m_transition keep their last values and the
// chips are not refreshed.
bool LayoutEditor::refresh()
{
    bool found = m_doc != nullptr;
    if (found && m_id) {
        const LayoutSegment *segment = findByID(m_doc->project().edits.layouts, *m_id);
        found = segment != nullptr;
        if (segment) {
            m_kind = segment->layout;
            m_transition = segment->transition;
        }
    } else if (found) {
        m_kind = m_doc->project().camera.defaultLayout;
    }
    setVisible(found);
    if (!found)
        return false;
    m_kindChips->refresh();
    if (m_transitionChips) {
        m_transitionChips->refresh();
        // Only the segment editor's note depends on the camera. The default-layout note lies
        // outside this branch and stays shown.
        m_note->setVisible(!m_doc->hasCamera());
    }
    return true;
}

// MARK: Speed

SpeedEditor::SpeedEditor(ProjectDocument *doc, const QUuid &id, QWidget *parent)
    : QWidget(parent)
    , m_doc(doc)
    , m_id(id)
{
    QVBoxLayout *layout = column(this, 8);
    layout->addWidget(sectionLabel(this, QStringLiteral("Speed")));
    QWidget *rates = chipHost(this);
    // The lit rate comes from m_speed, which refresh() copies from the segment.
    m_rates = std::make_unique<WrapChips<double>>(
        rates, QList<double> { 0.5, 1.5, 2, 3, 4, 8 }, &rateLabel, [this] { return m_speed; },
        [this](const double &rate) { changeSpeed([rate](SpeedSegment &s) { s.speed = rate; }); });
    layout->addWidget(rates);
    m_mute = new ToggleRow(QStringLiteral("Mute while faster"), slowNote, this);
    m_smooth = new ToggleRow(QStringLiteral("Keep the cursor smooth"), slowNote, this);
    layout->addWidget(m_mute);
    layout->addWidget(m_smooth);
    connect(m_mute, &ToggleRow::isOnChanged, this, [this](bool on) {
        if (!m_refreshing)
            changeSpeed([on](SpeedSegment &s) { s.muteAudio = on; });
    });
    connect(m_smooth, &ToggleRow::isOnChanged, this, [this](bool on) {
        if (!m_refreshing)
            changeSpeed([on](SpeedSegment &s) { s.smoothCursor = on; });
    });
    m_note = new RPNote(QString(), this);
    layout->addWidget(m_note);
    refresh();
}

SpeedEditor::~SpeedEditor() = default;

const std::vector<CardChip *> &SpeedEditor::rateChips() const
{
    return m_rates->chips();
}

// Finds the segment again by id inside the mutation, so a speed segment deleted in the meantime is
// left alone instead of being reached through an old pointer.
void SpeedEditor::changeSpeed(const std::function<void(SpeedSegment &)> &change)
{
    if (!m_doc)
        return;
    const QUuid id = m_id;
    m_doc->mutate(std::nullopt, [&](Project &project) {
        if (SpeedSegment *segment = findByID(project.edits.speeds, id))
            change(*segment);
    });
}

bool SpeedEditor::refresh()
{
    const SpeedSegment *segment = m_doc ? findByID(m_doc->project().edits.speeds, m_id) : nullptr;
    setVisible(segment != nullptr);
    if (!segment)
        return false;
    // The toggles are set below, and their isOnChanged handlers would otherwise send those values
    // back to the document as edits.
    const QScopedValueRollback<bool> guard(m_refreshing, true);
    m_speed = segment->speed;
    m_rates->refresh();
    // The note appears at any speed up to and including 1: 0.5 shows it on both toggles, 1.5
    // clears it.
    const std::optional<QString> subtitle = segment->speed > 1 ? std::nullopt : std::optional(slowNote);
    m_mute->setSubtitle(subtitle);
    m_smooth->setSubtitle(subtitle);
    m_mute->setIsOn(segment->muteAudio);
    m_smooth->setIsOn(segment->smoothCursor);
    // Counts recording time, not playing time: a segment from 4 to 12 reads "8.0s of recording" at
    // 2× as well as at 0.5×.
    const QString note
        = QString::asprintf("%.1fs of recording. Drag the block's edges to change how long it lasts.",
            segment->end - segment->start);
    if (m_note->text() != note)
        m_note->setText(note);
    return true;
}

} // namespace corvelle
