/*
 * Builds the inspector page for automatic edits, from zooms and pauses to captions, and keeps it
 * in step with the document. The bindings read values from the current project and write through
 * its edit calls; the document's signals then lead to refresh(), which updates each section. The
 * exception is the minimum pause length, which lives in QSettings and is mirrored in m_pauseMin.
 * refresh() first brings the click count and the pause list up to date, both cached against their
 * inputs, because the texts below them depend on both. The AutoEdit functions turn state into
 * wording and notices without touching widgets.
 */
#include "app/inspector/auto_edit_tab.h"

#include "app/document/project_document.h"
#include "app/inspector/inline_notice.h"
#include "app/inspector/transcript_sheet.h"
#include "app/platform/settings_store.h"
#include "app/state/timeline_tool.h"
#include "app/ui/chips.h"
#include "app/ui/note_target.h"
#include "app/ui/palette.h"
#include "app/ui/rp_button_style.h"
#include "app/ui/rp_dropdown.h"
#include "app/ui/rp_label.h"
#include "app/ui/rp_row.h"
#include "app/ui/rp_section.h"
#include "app/ui/rp_slider.h"
#include "app/ui/rp_toggle.h"
#include "app/ui/styled_button.h"
#include "app/ui/theme.h"
#include "core/automation/filler_words.h"
#include "core/automation/pause_finder.h"
#include "core/model/recording_timeline.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QSettings>
#include <QVBoxLayout>

#include <cmath>

namespace corvelle {

namespace {

// A user setting, not part of the project, so changing it makes no edit to the document.
const QString pauseMinKey = QStringLiteral("edit.pauseMin");
// Goes with every caption edit on this page as its edit key.
const QString captionKey = QStringLiteral("edits.cap");
constexpr double pauseKeep = 0.6;
// Slack when a cut is compared with a pause: a cut from 10.005 to 11.995 still covers a pause from
// 10 to 12.
constexpr double coverTolerance = 0.01;

// Shared by all tabs and empty until setSheetHost() is called; openTranscript() uses the tab's own
// window until then.
AutoEditTab::SheetHost &sheetHost()
{
    static AutoEditTab::SheetHost host;
    return host;
}

std::function<void()> &speechHelp()
{
    static std::function<void()> help;
    return help;
}

// The stretch in front takes the spare width. The row has no parent yet; adding it to a layout
// gives it one.
QWidget *rightAligned(QWidget *right)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(right);
    return row;
}

// Groups widgets under one parent, so that refresh() can show or hide them with a single call.
QWidget *column(std::initializer_list<QWidget *> widgets)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(RPSection::spacing));
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    return box;
}

// Compares doubles exactly, which works because the chips write the very numbers in their list. A
// value from elsewhere, such as 2.5 among 1, 2, 3 and 5, gives -1.
int indexOfValue(const QList<double> &options, double value)
{
    for (int i = 0; i < options.size(); ++i)
        if (options[i] == value)
            return i;
    return -1;
}

// Only 1 takes the bare noun: 0 pauses, 1 pause, 2 typing stretches.
QString plural(qsizetype n, const QString &noun, const QString &suffix)
{
    return QString::number(n) + QLatin1Char(' ') + noun + (n == 1 ? QString() : suffix);
}

} // namespace

// A plain line of 11-px textFaint text that wraps to its width.
class SummaryLine : public QWidget {
public:
    SummaryLine()
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // A new text can wrap to another number of lines, so the layout is told to ask for the height
    // again. The early return spares layout and paint work on refreshes that change nothing here.
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QFontMetricsF metrics(Theme::font(11));
        // The very tall box leaves the height open, so the whole wrapped text is measured, and
        // rounding up keeps the last line from being clipped. max() keeps the box valid when the
        // width is still 0.
        return int(std::ceil(
            metrics.boundingRect(QRectF(0, 0, std::max(width, 1), 1e6), Qt::TextWordWrap, m_text).height()));
    }
    QSize sizeHint() const override { return { 240, heightForWidth(240) }; }
    // A minimum width of 0 lets the line shrink with the panel; the height is the one needed at
    // the current width.
    QSize minimumSizeHint() const override { return { 0, heightForWidth(std::max(width(), 1)) }; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(Theme::font(11));
        painter.setPen(Palette::textFaint());
        painter.drawText(rect(), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_text);
    }

private:
    QString m_text;
};

namespace AutoEdit {

// Falls back to 2 seconds while no readable number is stored.
double pauseMin()
{
    const QSettings settings;
    return SettingsStore::readDouble(settings, pauseMinKey).value_or(2.0);
}

void setPauseMin(double seconds)
{
    QSettings settings;
    settings.setValue(pauseMinKey, seconds);
}

// Takes the pauses within the trimmed span and drops those already cut. An empty result can also
// mean that the speech has not been analysed yet; a caller tells the two apart by looking at
// voiceRanges, as refresh() does.
QList<TimeRange> pausesToCut(const Project &project, const EventLog &events, double minLength)
{
    const std::optional<Clip> main = project.mainClip();
    if (!main || !main->voiceRanges)
        return {};
    // A single clip's own ranges serve as they are; with two or more clips the ranges of the
    // joined recording are needed.
    const QList<TimeRange> speech = project.clips.size() < 2 ? *main->voiceRanges : combinedVoiceRanges(project);
    // With no trim end set, the span runs to the end of all clips together.
    const double end = project.edits.trimEnd.value_or(combinedDuration(project));
    const double start = project.edits.trimStart;
    // Puts the ends in order, so a trim start of 8 with an end of 5 still gives the range 5 to 8.
    const TimeRange within(std::min(start, end), std::max(start, end));
    QList<TimeRange> out;
    for (const TimeRange &pause : PauseFinder::pauses(speech, events.events, within, minLength, pauseKeep)) {
        // One cut has to reach over both ends of the pause; a pause that is only partly cut stays
        // in the list.
        const bool covered = std::any_of(project.edits.cuts.begin(), project.edits.cuts.end(), [&](const TimeRange &cut) {
            return cut.start <= pause.start + coverTolerance && cut.end >= pause.end - coverTolerance;
        });
        if (!covered)
            out.append(pause);
    }
    return out;
}

QString zoomSubtitle(qsizetype autoCount, qsizetype manualCount)
{
    return QString::number(autoCount) + QStringLiteral(" auto · ") + QString::number(manualCount)
        + QStringLiteral(" manual");
}

// Listening wins over an empty list, since no pauses are known before the speech is. The lengths
// are summed and shown to one decimal: pauses of 1.4 and 2.2 seconds read "2 pauses with no
// talking or clicking, 3.6s in all".
QString pauseSummary(bool listening, const QList<TimeRange> &pauses)
{
    if (listening)
        return QStringLiteral("Listening for speech…");
    if (pauses.isEmpty())
        return QStringLiteral("No pauses left to cut");
    double total = 0;
    for (const TimeRange &pause : pauses)
        total += pause.end - pause.start;
    return plural(pauses.size(), QStringLiteral("pause"), QStringLiteral("s"))
        + QStringLiteral(" with no talking or clicking, ") + QString::asprintf("%.1f", total)
        + QStringLiteral("s in all");
}

QString cutButtonText(qsizetype count)
{
    // A zero is left out of the text, and refresh() disables the button then.
    if (count == 0)
        return QStringLiteral("Cut pauses");
    return QStringLiteral("Cut ") + plural(count, QStringLiteral("pause"), QStringLiteral("s"));
}

QString typingSubtitle(qsizetype stretches)
{
    return plural(stretches, QStringLiteral("typing stretch"), QStringLiteral("es")) + QStringLiteral(" found");
}

// The count appears only once the transcript is ready and removal is on; a missing count reads as
// 0.
QString fillerStatus(const SpeechState &state, bool fillerOn, std::optional<int> count)
{
    if (state.kind == SpeechState::Kind::working)
        return QStringLiteral("Transcribing on this computer…");
    if (state.kind == SpeechState::Kind::ready && fillerOn)
        return QString::number(count.value_or(0)) + QStringLiteral(" found · transcribed on this computer");
    return QStringLiteral("Transcribed on this computer");
}

QString captionStatus(const SpeechState &state)
{
    return state.kind == SpeechState::Kind::working ? QStringLiteral("Transcribing on this computer…")
                                                    : QStringLiteral("Transcribed on this computer");
}

// One padding serves both ends, so the same figure appears twice.
QString trimSubtitle(double padding)
{
    const QString text = formatSeconds(padding);
    return QStringLiteral("Starts ") + text + QStringLiteral("s before you speak, ends ") + text
        + QStringLiteral("s after");
}

// Folds two flags into one of three choices: 1 for a single word, 2 for one line, 3 for two lines.
// oneWord wins if both are set. The chips use the result minus one as their index.
int wordsAtOnce(const CaptionSettings &captions)
{
    if (captions.oneWord)
        return 1;
    return captions.twoLines ? 3 : 2;
}

// Gives the notice for a speech state that keeps a feature from working, and nothing while speech
// is idle, working or ready. kind is a plural noun set into the sentence, such as "captions". An
// empty last field means a notice without a button.
std::optional<Notice> speechNotice(const SpeechState &state, const QString &kind)
{
    using Kind = SpeechState::Kind;
    // There is no default case, so a compiler that warns about unhandled enum values can point
    // here when a state is added. The return after the switch covers values that match no case.
    switch (state.kind) {
    case Kind::idle:
    case Kind::working:
    case Kind::ready:
        return std::nullopt;
    case Kind::noSpeech:
        return Notice { QStringLiteral("waveform.slash"), QStringLiteral("No speech found"),
            QStringLiteral("This recording has no voice, so there are no ") + kind + QStringLiteral(" to show."), {} };
    case Kind::needsDictation:
        return Notice { QStringLiteral("mic.slash"), QStringLiteral("Speech recognition is off"),
            QStringLiteral("Captions and filler-word removal need on-device speech recognition. Install the "
                           "English speech model (the pocketsphinx-en-us package), then come back."),
            QStringLiteral("Open system settings") };
    case Kind::denied:
        return Notice { QStringLiteral("mic.slash"), QStringLiteral("Speech recognition is off"),
            QStringLiteral("Allow Wendlow under Speech Recognition in Privacy & Security to use ") + kind
                + QStringLiteral("."),
            QStringLiteral("Open system settings") };
    // The text is the state's own message, so kind plays no part here.
    case Kind::failed:
        return Notice { QStringLiteral("exclamationmark.triangle"), QStringLiteral("Couldn’t transcribe"),
            state.message, {} };
    }
    return std::nullopt;
}

// The caller decides that voice is missing; the speech state is not asked. The optional return
// type lets it share a conditional expression with speechNotice() or nullopt.
std::optional<Notice> noVoiceNotice(const QString &text)
{
    return Notice { QStringLiteral("waveform.slash"), QStringLiteral("No speech found"), text, {} };
}

} // namespace AutoEdit

// Notice slot.

NoticeSlot::NoticeSlot(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // An empty slot is hidden, so the section's layout leaves no gap for it.
    setVisible(false);
}

// Replaces the shown notice only when the content differs. An equal notice keeps its widget and
// the action first given with it, so an action must not depend on anything that the notice's
// content does not also reflect.
void NoticeSlot::setNotice(const std::optional<AutoEdit::Notice> &notice, std::function<void()> action)
{
    if (notice == m_notice)
        return;
    m_notice = notice;
    // hide() takes the old widget out of the layout at once, while deleteLater() keeps it alive
    // until control returns to the event loop, which matters if this call comes from a click on
    // its own button.
    if (m_widget) {
        m_widget->hide();
        m_widget->deleteLater();
        m_widget = nullptr;
    }
    if (notice) {
        // Without button text no button is made and the action is dropped.
        std::optional<InlineNotice::Button> button;
        if (!notice->button.isEmpty())
            button = InlineNotice::Button { notice->button, std::move(action) };
        // Made without a parent; addWidget() below hands it to the slot.
        m_widget = new InlineNotice(notice->icon, notice->title, notice->text, button);
        m_layout->addWidget(m_widget);
    }
    setVisible(notice.has_value());
}

// The tab.

AutoEditTab::AutoEditTab(QWidget *parent)
    : InspectorPage(parent)
    , m_pauseMin(AutoEdit::pauseMin())
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(padding, padding, padding, padding);
    page->setSpacing(sectionSpacing);
    // The bindings below hold a copy of this and so ask for the document when they run, not when
    // they are built. That is why setDocument() needs no rebinding, and why each of them tests for
    // null first.
    const auto doc = [this] { return m_document.data(); };

    // Auto-zoom.
    auto *zoom = new RPSection(QStringLiteral("Auto-zoom"));
    m_zoomToggle = new RPToggle(QStringLiteral("Zoom in on clicks"), QString());
    m_zoomToggle->setBinding({ [doc] { return doc() && doc()->project().edits.autoZoom.enabled; },
        [doc](const bool &on) {
            if (!doc())
                return;
            // The switch is written first, so the regeneration runs with the new state in place.
            doc()->setAutoZoomEnabled(on);
            doc()->regenerateAutoZoomsEdit();
        } });
    zoom->addWidget(m_zoomToggle);
    m_clickNotice = new NoticeSlot;
    zoom->addWidget(m_clickNotice);
    m_zoomSlider = new RPSlider(QStringLiteral("Zoom level"), 1.3, 3.5,
        [](double value) { return QString::asprintf("%.1f×", value); });
    // Slider moves write the scale through this binding, while regeneration is left to the commit
    // callback below. With no document the slider rests at 2.
    m_zoomSlider->setBinding({ [doc] { return doc() ? doc()->project().edits.autoZoom.defaultScale : 2.0; },
        [doc](const double &scale) {
            if (doc())
                doc()->setAutoZoomScale(scale);
        },
        QStringLiteral("az") });
    m_zoomSlider->setOnCommit([doc] {
        if (doc())
            doc()->regenerateAutoZoomsEdit();
    });
    zoom->addWidget(m_zoomSlider);
    m_regenerate = new StyledButton(std::make_shared<RPButtonStyle>(),
        RPLabel { QStringLiteral("Regenerate"), LabelIcon::symbol(QStringLiteral("wand.and.stars"), 11) });
    m_regenerate->setToolTip(QStringLiteral("Replaces auto zooms; manual zooms are kept"));
    connect(m_regenerate, &QAbstractButton::clicked, this, [doc] {
        if (doc())
            doc()->regenerateAutoZoomsEdit();
    });
    zoom->addWidget(rightAligned(m_regenerate));
    ShellNav::setNoteTarget(zoom, QStringLiteral("inspector.edit.autozoom"));
    page->addWidget(zoom);

    // Long pauses.
    auto *pauses = new RPSection(QStringLiteral("Long pauses"));
    m_pausesNotice = new NoticeSlot;
    pauses->addWidget(m_pausesNotice);
    // Static, so the chip callbacks can use the list after the constructor has returned, without
    // capturing it.
    static const QList<double> pauseOptions { 1, 2, 3, 5 };
    QStringList pauseLabels;
    for (double option : pauseOptions)
        pauseLabels << formatSeconds(option) + QStringLiteral("s");
    // Chips work with positions, not seconds: index 2 stands for 3 seconds.
    m_pauseChips = new Chips(
        pauseLabels, [this] { return indexOfValue(pauseOptions, m_pauseMin); },
        [this](int i) {
            if (i < 0 || i >= pauseOptions.size())
                return;
            // The setting and the member are both updated before refresh(), which looks for pauses
            // with m_pauseMin; with the member left behind, the old list would stay.
            AutoEdit::setPauseMin(pauseOptions[i]);
            m_pauseMin = pauseOptions[i];
            refresh();
        });
    m_pauseSummary = new SummaryLine;
    m_cut = new StyledButton(std::make_shared<RPButtonStyle>(),
        RPLabel { AutoEdit::cutButtonText(0), LabelIcon::symbol(QStringLiteral("scissors"), 11) });
    connect(m_cut, &QAbstractButton::clicked, this, [this] {
        // The list the button was shown with, not one computed now.
        if (m_document && !m_pauses.isEmpty())
            m_document->cutRanges(m_pauses);
    });
    // One widget for the chips, the summary and the button, as refresh() hides all three when
    // there is no voice track.
    m_pauseControls = column({ new RPRow(QStringLiteral("Longer than"), m_pauseChips), m_pauseSummary,
        rightAligned(m_cut) });
    pauses->addWidget(m_pauseControls);
    ShellNav::setNoteTarget(pauses, QStringLiteral("inspector.edit.pauses"));
    page->addWidget(pauses);

    // Typing speed-up.
    auto *typing = new RPSection(QStringLiteral("Typing speed-up"));
    m_typingToggle = new RPToggle(QStringLiteral("Speed up while typing"), QString());
    m_typingToggle->setBinding({ [doc] { return doc() && doc()->project().edits.typingSpeedUp.enabled; },
        [doc](const bool &on) {
            if (doc())
                doc()->setTypingSpeedUpEnabled(on);
        } });
    typing->addWidget(m_typingToggle);
    static const QList<double> speedOptions { 2, 3, 4 };
    QStringList speedLabels;
    for (double option : speedOptions)
        speedLabels << formatSeconds(option) + QStringLiteral("×");
    m_speedChips = new Chips(
        speedLabels,
        [doc] { return doc() ? indexOfValue(speedOptions, doc()->project().edits.typingSpeedUp.speed) : -1; },
        [doc](int i) {
            if (doc() && i >= 0 && i < speedOptions.size())
                doc()->setTypingSpeed(speedOptions[i]);
        });
    m_speedRow = new RPRow(QStringLiteral("Speed"), m_speedChips);
    typing->addWidget(m_speedRow);
    m_keepSpeech = new RPToggle(
        QStringLiteral("Normal speed while talking"), QStringLiteral("Only silent typing speeds up"));
    // Reads as on while there is no document, unlike the other toggles.
    m_keepSpeech->setBinding({ [doc] { return !doc() || doc()->project().edits.typingSpeedUp.keepSpeech(); },
        [doc](const bool &keep) {
            if (doc())
                doc()->setTypingKeepSpeech(keep);
        } });
    typing->addWidget(m_keepSpeech);
    ShellNav::setNoteTarget(typing, QStringLiteral("inspector.edit.typing"));
    page->addWidget(typing);

    // Filler words.
    auto *fillers = new RPSection(QStringLiteral("Filler words"));
    m_fillerToggle = new RPToggle(QStringLiteral("Remove “um” and “uh”"), QString());
    m_fillerToggle->setBinding({ [doc] { return doc() && doc()->project().edits.fillerWords.enabled; },
        [doc](const bool &on) {
            if (doc())
                doc()->setFillerWordRemoval(on);
        } });
    fillers->addWidget(m_fillerToggle);
    m_fillerNotice = new NoticeSlot;
    fillers->addWidget(m_fillerNotice);
    const QStringList &words = FillerWords::optional();
    // The word list is copied into the callbacks. The project keeps the words themselves, so a
    // chip's index has a meaning only inside this control.
    m_alsoCut = new MultiChips({ int(words.size()),
        [doc, words](int i) { return doc() && doc()->project().edits.fillerWords.alsoCut.contains(words[i]); },
        [doc, words](int i) {
            if (doc())
                doc()->toggleFillerAlsoCut(words[i]);
        },
        [words](int i) { return words[i]; } });
    m_alsoCutRow = new RPRow(QStringLiteral("Also cut"), m_alsoCut);
    fillers->addWidget(m_alsoCutRow);
    ShellNav::setNoteTarget(fillers, QStringLiteral("inspector.edit.fillers"));
    page->addWidget(fillers);

    // Trim start and end.
    auto *trim = new RPSection(QStringLiteral("Trim start and end"));
    m_trimToggle = new RPToggle(QStringLiteral("Cut dead air at the ends"), QString());
    m_trimToggle->setBinding({ [doc] { return doc() && doc()->project().edits.deadAir.enabled; },
        [doc](const bool &on) {
            if (doc())
                doc()->setDeadAirTrim(on);
        } });
    trim->addWidget(m_trimToggle);
    m_trimNotice = new NoticeSlot;
    trim->addWidget(m_trimNotice);
    // Has to stay in step with the three labels below: index 1 is both "0.5s" and 0.5.
    static const QList<double> paddingOptions { 0, 0.5, 1 };
    m_paddingChips = new Chips({ QStringLiteral("None"), QStringLiteral("0.5s"), QStringLiteral("1s") },
        [doc] { return doc() ? indexOfValue(paddingOptions, doc()->project().edits.deadAir.padding) : -1; },
        [doc](int i) {
            if (!doc() || i < 0 || i >= paddingOptions.size())
                return;
            // The padding is stored first, so the trim call that follows runs with the new value.
            doc()->setDeadAirPadding(paddingOptions[i]);
            doc()->setDeadAirTrim(true);
        });
    m_paddingRow = new RPRow(QStringLiteral("Padding"), m_paddingChips);
    trim->addWidget(m_paddingRow);
    ShellNav::setNoteTarget(trim, QStringLiteral("inspector.edit.trim"));
    page->addWidget(trim);

    // Captions.
    auto *captions = new RPSection(QStringLiteral("Captions"));
    m_captionsToggle = new RPToggle(QStringLiteral("Show captions"), QString());
    m_captionsToggle->setBinding({ [doc] { return doc() && doc()->project().edits.captions.enabled; },
        [doc](const bool &on) {
            if (!doc())
                return;
            // The edit comes first, so ensureTranscript() runs with the new captions state in
            // place.
            doc()->editEdits(captionKey, [on](Edits &e) { e.captions.enabled = on; });
            doc()->ensureTranscript();
        },
        captionKey });
    captions->addWidget(m_captionsToggle);
    m_captionsNotice = new NoticeSlot;
    captions->addWidget(m_captionsNotice);
    m_style = new RPDropdown(QStringLiteral("Style"));
    m_style->setOnChoose([doc](int i) {
        if (!doc())
            return;
        // i counts in the order in which refresh() listed the styles.
        const QList<TextStyleDef> &styles = doc()->project().edits.textStyles;
        if (i < 0 || i >= styles.size())
            return;
        // Copied out, because the edit works on the same project that the reference points into.
        // Captions refer to their style by name, not by id.
        const QString name = styles[i].name;
        doc()->editEdits(captionKey, [name](Edits &e) { e.captions.style = name; });
    });
    // Same order as the labels Bottom and Top, since the index is the only link between them.
    static const QList<VerticalSide> sides { VerticalSide::bottom, VerticalSide::top };
    m_position = new Chips({ QStringLiteral("Bottom"), QStringLiteral("Top") },
        [doc] { return doc() ? int(sides.indexOf(doc()->project().edits.captions.position)) : -1; },
        [doc](int i) {
            if (!doc() || i < 0 || i >= sides.size())
                return;
            const VerticalSide side = sides[i];
            doc()->editEdits(captionKey, [side](Edits &e) { e.captions.position = side; });
        });
    m_words = new Chips({ QStringLiteral("1"), QStringLiteral("Line"), QStringLiteral("2 lines") },
        [doc] { return doc() ? AutoEdit::wordsAtOnce(doc()->project().edits.captions) - 1 : -1; },
        [doc](int i) {
            if (!doc() || i < 0 || i > 2)
                return;
            // The reverse of wordsAtOnce(): choice 1 sets oneWord alone, 2 clears both flags, 3
            // sets twoLines alone. Writing both flags each time keeps them from being set
            // together.
            const int choice = i + 1;
            doc()->editEdits(captionKey, [choice](Edits &e) {
                e.captions.oneWord = choice == 1;
                e.captions.twoLines = choice == 3;
            });
        });
    m_editTranscript = new StyledButton(std::make_shared<RPButtonStyle>(),
        RPLabel { QStringLiteral("Edit transcript"), LabelIcon::symbol(QStringLiteral("pencil"), 11) });
    connect(m_editTranscript, &QAbstractButton::clicked, this, &AutoEditTab::openTranscript);
    // Kept as a member, since refresh() can hide this row while the other caption controls stay.
    m_editRow = rightAligned(m_editTranscript);
    m_captionControls = column({ m_style, new RPRow(QStringLiteral("Position"), m_position),
        new RPRow(QStringLiteral("Words at once"), m_words), m_editRow });
    captions->addWidget(m_captionControls);
    ShellNav::setNoteTarget(captions, QStringLiteral("inspector.edit.captions"));
    page->addWidget(captions);
    page->addStretch(1);

    // Puts the controls in the state for an empty project until setDocument() supplies one.
    refresh();
}

AutoEditTab::~AutoEditTab() = default;

void AutoEditTab::setSheetHost(SheetHost host)
{
    sheetHost() = std::move(host);
}

void AutoEditTab::setSpeechHelp(std::function<void()> help)
{
    speechHelp() = std::move(help);
}

// Does nothing until setSpeechHelp() has supplied a function.
void AutoEditTab::openKeyboardSettings()
{
    if (speechHelp())
        speechHelp()();
}

// Opens one sheet at a time: m_showTranscript stays set until the sheet's callback, a document
// change or startAsNew() clears it.
void AutoEditTab::openTranscript()
{
    if (!m_document || m_showTranscript)
        return;
    // A missing host function and one that returns null end the same way, with the tab's own
    // window as host.
    QWidget *host = sheetHost() ? sheetHost()(this) : nullptr;
    if (!host)
        host = window();
    m_showTranscript = true;
    // The callback holds a guarded pointer, because the sheet is hosted by another widget and may
    // report after the tab is gone.
    m_sheet = new TranscriptEditorSheet(*m_document, host, [self = QPointer<AutoEditTab>(this)] {
        if (self)
            self->m_showTranscript = false;
    });
}

// Swaps the document and drops what was derived from the old one. Both caches are cleared, as
// otherwise a document whose inputs compare equal would keep the former results. Passing the same
// document again changes nothing, not even the pause length.
void AutoEditTab::setDocument(ProjectDocument *document)
{
    if (document == m_document)
        return;
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = document;
    m_pauseMin = AutoEdit::pauseMin();
    m_clicksCounted = false;
    m_pauseInputs.reset();
    // An open sheet was made for the former document. The flag is cleared separately below, so the
    // tab does not depend on cancel() running the callback.
    if (m_sheet)
        m_sheet->cancel();
    m_showTranscript = false;
    if (document) {
        // All four signals lead to the same full refresh; the caches for clicks and pauses keep
        // repeated calls cheap.
        connect(document, &ProjectDocument::projectChanged, this, &AutoEditTab::refresh);
        connect(document, &ProjectDocument::sceneChanged, this, &AutoEditTab::refresh);
        connect(document, &ProjectDocument::speechStateChanged, this, &AutoEditTab::refresh);
        connect(document, &ProjectDocument::transcriptChanged, this, &AutoEditTab::refresh);
    }
    refresh();
}

// Resets what the tab keeps for itself while the document stays: the pause length is read from the
// settings again, where another tab may have changed it, and an open transcript sheet is closed.
void AutoEditTab::startAsNew()
{
    m_pauseMin = AutoEdit::pauseMin();
    if (m_sheet)
        m_sheet->cancel();
    m_showTranscript = false;
    refresh();
}

// Only the main clip is asked, so a microphone track on a further clip does not count.
bool AutoEditTab::hasMicTrack() const
{
    if (!m_document)
        return false;
    const std::optional<Clip> main = m_document->project().mainClip();
    return main && main->micFile;
}

// Walks the event log only when the list of clip ids differs from the last count, since refresh()
// runs on every project change and a log can be long.
void AutoEditTab::recountClicks()
{
    QList<QUuid> ids;
    if (m_document)
        for (const Clip &clip : m_document->project().clips)
            ids.append(clip.id);
    // The flag tells an empty list that has been counted from one that never was.
    if (m_clicksCounted && ids == m_clickClips)
        return;
    m_clickClips = ids;
    m_clicksCounted = true;
    m_clickCount = 0;
    // Presses alone are counted, so a press and its release make one click.
    if (m_document)
        for (const InputEvent &event : m_document->events().events)
            if (event.type == InputEventType::down)
                ++m_clickCount;
}

// Searches again only if something that pausesToCut() reads has changed. Whatever that function
// comes to read must be added to the inputs here, or the list goes stale. The cuts are among them,
// so pauses that have just been cut drop out on the next refresh.
void AutoEditTab::recomputePauses()
{
    if (!m_document) {
        m_pauses.clear();
        m_pauseInputs.reset();
        return;
    }
    const Project &project = m_document->project();
    PauseInputs inputs;
    inputs.main = project.mainClip();
    inputs.clipCount = project.clips.size();
    // With one clip its ranges are already part of inputs.main; only the joined ranges of several
    // clips have to be added.
    if (inputs.main && inputs.main->voiceRanges && inputs.clipCount >= 2)
        inputs.speech = combinedVoiceRanges(project);
    inputs.trimStart = project.edits.trimStart;
    inputs.trimEnd = project.edits.trimEnd;
    inputs.duration = combinedDuration(project);
    inputs.cuts = project.edits.cuts;
    inputs.pauseMin = m_pauseMin;
    // The log is compared by address and length and not by content, which spares a walk over the
    // events.
    inputs.events = &m_document->events();
    inputs.eventCount = m_document->events().events.size();
    if (m_pauseInputs && *m_pauseInputs == inputs)
        return;
    m_pauses = AutoEdit::pausesToCut(project, m_document->events(), inputs.pauseMin);
    m_pauseInputs = std::move(inputs);
}

QString AutoEditTab::pauseSummaryText() const
{
    return m_pauseSummary->text();
}

void AutoEditTab::refresh()
{
    const ProjectDocument *doc = m_document;
    recountClicks();
    recomputePauses();
    const bool mic = hasMicTrack();
    // An empty project takes the place of a missing document, so the code below can read edits and
    // clips without a null test.
    const Project empty;
    const Project &project = doc ? doc->project() : empty;
    const Edits &edits = project.edits;

    // Auto-zoom.
    qsizetype autos = 0;
    // Whatever is not automatic counts as manual: 5 zooms of which 3 are automatic read "3 auto ·
    // 2 manual".
    for (const ZoomSegment &zoom : edits.zooms)
        autos += zoom.isAuto ? 1 : 0;
    m_zoomToggle->setSubtitle(AutoEdit::zoomSubtitle(autos, edits.zooms.size() - autos));
    m_zoomToggle->refresh();
    m_clickNotice->setNotice(m_clickCount == 0
            ? std::optional(AutoEdit::Notice { QStringLiteral("cursorarrow.click"), QStringLiteral("No clicks to zoom on"),
                  QStringLiteral("Auto-zoom looks for clicks and typing. Add zooms by hand with the Zoom lane’s +."), {} })
            : std::nullopt);
    m_zoomSlider->refresh();

    // Long pauses.
    m_pausesNotice->setNotice(mic ? std::nullopt
                                  : AutoEdit::noVoiceNotice(
                                      QStringLiteral("This recording has no voice, so there are no pauses to cut.")));
    m_pauseControls->setVisible(mic);
    m_pauseChips->refresh();
    const std::optional<Clip> main = project.mainClip();
    // Unset voiceRanges mean that speech has not been looked for to the end and read as listening;
    // a set but empty list means that none was found.
    m_pauseSummary->setText(AutoEdit::pauseSummary(!main || !main->voiceRanges, m_pauses));
    m_cut->setLabel(RPLabel { AutoEdit::cutButtonText(m_pauses.size()), LabelIcon::symbol(QStringLiteral("scissors"), 11) });
    m_cut->setEnabled(!m_pauses.isEmpty());

    // Typing speed-up.
    const qsizetype stretches = doc && doc->scene() ? doc->scene()->autoSpeeds.size() : 0;
    m_typingToggle->setSubtitle(AutoEdit::typingSubtitle(stretches));
    m_typingToggle->refresh();
    const bool typing = edits.typingSpeedUp.enabled;
    m_speedRow->setVisible(typing);
    m_speedChips->refresh();
    // Without a voice track there is no talking to keep at normal speed, so the choice is left
    // out.
    m_keepSpeech->setVisible(typing && mic);
    m_keepSpeech->refresh();

    // Filler words.
    const SpeechState speech = doc ? doc->speechState() : SpeechState::idle();
    const bool fillerOn = edits.fillerWords.enabled;
    // Counting fillers walks the transcript; only the ready, filler-on subtitle shows the count.
    const bool counted = doc && fillerOn && speech.kind == SpeechState::Kind::ready;
    m_fillerToggle->setSubtitle(AutoEdit::fillerStatus(speech, fillerOn, counted ? doc->fillerWordCount() : std::nullopt));
    m_fillerToggle->refresh();
    // Serves both the filler and the caption notice. The state is copied in, because the click
    // comes after this method has returned.
    const auto noticeAction = [speech] {
        if (speech.kind == SpeechState::Kind::needsDictation)
            AutoEditTab::openKeyboardSettings();
        else
            SpeechState::openSpeechSettings();
    };
    // A missing voice track outranks the speech state, and while removal is off there is no notice
    // at all.
    std::optional<AutoEdit::Notice> fillerNotice;
    if (fillerOn)
        fillerNotice = mic ? AutoEdit::speechNotice(speech, QStringLiteral("filler words"))
                           : AutoEdit::noVoiceNotice(
                               QStringLiteral("This recording has no voice, so there are no filler words to cut."));
    m_fillerNotice->setNotice(fillerNotice, noticeAction);
    // The word chips give way to a notice, but stay while transcription is still running, which
    // raises none.
    m_alsoCutRow->setVisible(fillerOn && !fillerNotice);
    m_alsoCut->refresh();

    // Trim.
    m_trimToggle->setSubtitle(AutoEdit::trimSubtitle(edits.deadAir.padding));
    m_trimToggle->refresh();
    const bool trimOn = edits.deadAir.enabled;
    // Voice counts as missing without a microphone track, or once the ranges are known and empty.
    // While they are still unset, a recording with a track gets no notice.
    const bool noVoice = !mic || (main && main->voiceRanges && main->voiceRanges->isEmpty());
    m_trimNotice->setNotice(trimOn && noVoice
            ? AutoEdit::noVoiceNotice(QStringLiteral("This recording has no voice to anchor the trim on."))
            : std::nullopt);
    m_paddingRow->setVisible(trimOn);
    m_paddingChips->refresh();

    // Captions.
    m_captionsToggle->setSubtitle(AutoEdit::captionStatus(speech));
    m_captionsToggle->refresh();
    const bool captionsOn = edits.captions.enabled;
    std::optional<AutoEdit::Notice> captionNotice;
    if (captionsOn)
        captionNotice = mic ? AutoEdit::speechNotice(speech, QStringLiteral("captions"))
                            : AutoEdit::noVoiceNotice(
                                QStringLiteral("This recording has no voice, so there are no captions to show."));
    m_captionsNotice->setNotice(captionNotice, noticeAction);
    // Unlike the filler word chips, these stay while a notice is showing, so style and position
    // can still be set.
    m_captionControls->setVisible(captionsOn);
    QStringList styleNames;
    for (const TextStyleDef &style : edits.textStyles)
        styleNames << style.name;
    // Filled anew on each refresh, which picks up added or renamed styles and keeps the order that
    // the choose callback indexes by.
    m_style->setOptions(styleNames);
    m_style->setCurrentText(edits.captions.style);
    m_position->refresh();
    m_words->refresh();
    // Besides the voice track this needs a transcript to edit, so the button appears once there is
    // one.
    m_editRow->setVisible(mic && doc && doc->transcript());
}

} // namespace corvelle
