#pragma once

#include "app/document/speech_state.h"
#include "app/inspector/inspector_page.h"
#include "app/inspector/transcript_sheet.h"
#include "core/model/project.h"

#include <QList>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace corvelle {

class Chips;
class MultiChips;
class RPDropdown;
class RPRow;
class RPSection;
class RPSlider;
class RPToggle;
class StyledButton;
struct EventLog;

// The texts and values the Auto-Edit tab derives from the document; recomputed on every refresh.
namespace AutoEdit {

// The shared "Longer than" choice (user default "edit.pauseMin"); anything but a finite number reads 2.
double pauseMin();
void setPauseMin(double seconds);

// Pauses with neither speech nor activity inside the trimmed range, less those an existing cut covers.
QList<TimeRange> pausesToCut(const Project &project, const EventLog &events, double pauseMin);

QString zoomSubtitle(qsizetype autoCount, qsizetype manualCount);
// `listening`: voice detection has not finished (or there is no main clip).
QString pauseSummary(bool listening, const QList<TimeRange> &pauses);
QString cutButtonText(qsizetype count);
QString typingSubtitle(qsizetype stretches);
QString fillerStatus(const SpeechState &state, bool fillerOn, std::optional<int> count);
QString captionStatus(const SpeechState &state);
QString trimSubtitle(double padding);
// Words at once: 1 (one word), 2 (a line) or 3 (two lines); oneWord wins.
int wordsAtOnce(const CaptionSettings &captions);

struct Notice {
    QString icon;
    QString title;
    QString text;
    QString button; // empty: none
    bool operator==(const Notice &) const = default;
};
// The notice for the transcription state, `kind` the feature's plural noun ("filler words").
std::optional<Notice> speechNotice(const SpeechState &state, const QString &kind);
std::optional<Notice> noVoiceNotice(const QString &text);

} // namespace AutoEdit

// Holds at most one InlineNotice, rebuilt only when what it says changes.
class NoticeSlot : public QWidget {
    Q_OBJECT

public:
    explicit NoticeSlot(QWidget *parent = nullptr);
    void setNotice(const std::optional<AutoEdit::Notice> &notice, std::function<void()> action = {});
    const std::optional<AutoEdit::Notice> &notice() const { return m_notice; }
    QWidget *noticeWidget() const { return m_widget; }

private:
    QVBoxLayout *m_layout;
    std::optional<AutoEdit::Notice> m_notice;
    QWidget *m_widget = nullptr;
};

// The inspector's Auto-Edit tab: six sections (auto-zoom, long pauses, typing speed-up, filler words,
// dead-air trim, captions). Built once; every control re-reads the project on the document's signals and
// conditional rows are shown and hidden in place, so nothing is rebuilt while it is dragged.
class AutoEditTab : public InspectorPage {
    Q_OBJECT

public:
    explicit AutoEditTab(QWidget *parent = nullptr);
    ~AutoEditTab() override;

    void setDocument(ProjectDocument *document) override;
    void refresh() override;
    void startAsNew() override;

    // The widget the transcript sheet covers, given the tab: the entry registers the main view (a view
    // cannot reach it); without one the sheet covers the tab's window.
    using SheetHost = std::function<QWidget *(QWidget *from)>;
    static void setSheetHost(SheetHost host);
    // The "Speech recognition is off" help (a no-dictation system has no pane to open).
    static void setSpeechHelp(std::function<void()> help);
    static void openKeyboardSettings();

    bool showTranscript() const { return m_showTranscript; }
    void openTranscript();
    TranscriptEditorSheet *transcriptSheet() const { return m_sheet; }

    // The values of the last refresh.
    const QList<TimeRange> &shownPauses() const { return m_pauses; }
    int clickCount() const { return m_clickCount; }

    // For tests and the harness.
    RPToggle *zoomToggle() const { return m_zoomToggle; }
    NoticeSlot *clickNotice() const { return m_clickNotice; }
    RPSlider *zoomSlider() const { return m_zoomSlider; }
    StyledButton *regenerateButton() const { return m_regenerate; }
    NoticeSlot *pausesNotice() const { return m_pausesNotice; }
    QWidget *pauseControls() const { return m_pauseControls; }
    Chips *pauseChips() const { return m_pauseChips; }
    QString pauseSummaryText() const;
    StyledButton *cutButton() const { return m_cut; }
    RPToggle *typingToggle() const { return m_typingToggle; }
    QWidget *speedRow() const { return m_speedRow; }
    Chips *speedChips() const { return m_speedChips; }
    RPToggle *keepSpeechToggle() const { return m_keepSpeech; }
    RPToggle *fillerToggle() const { return m_fillerToggle; }
    NoticeSlot *fillerNotice() const { return m_fillerNotice; }
    QWidget *alsoCutRow() const { return m_alsoCutRow; }
    MultiChips *alsoCutChips() const { return m_alsoCut; }
    RPToggle *trimToggle() const { return m_trimToggle; }
    NoticeSlot *trimNotice() const { return m_trimNotice; }
    QWidget *paddingRow() const { return m_paddingRow; }
    Chips *paddingChips() const { return m_paddingChips; }
    RPToggle *captionsToggle() const { return m_captionsToggle; }
    NoticeSlot *captionsNotice() const { return m_captionsNotice; }
    QWidget *captionControls() const { return m_captionControls; }
    RPDropdown *styleDropdown() const { return m_style; }
    Chips *positionChips() const { return m_position; }
    Chips *wordsChips() const { return m_words; }
    QWidget *editTranscriptRow() const { return m_editRow; }
    StyledButton *editTranscriptButton() const { return m_editTranscript; }

private:
    bool hasMicTrack() const;
    void recountClicks();
    void recomputePauses();

    QPointer<ProjectDocument> m_document;
    // The shared "edit.pauseMin", read when the tab is shown anew or gets a document, written by its chips.
    double m_pauseMin = 2;
    bool m_showTranscript = false;
    QPointer<TranscriptEditorSheet> m_sheet;

    // clickCount follows the clips (events are re-read only when they change).
    QList<QUuid> m_clickClips;
    int m_clickCount = 0;
    bool m_clicksCounted = false;
    struct PauseInputs {
        std::optional<Clip> main;
        qsizetype clipCount = 0;
        QList<TimeRange> speech;
        double trimStart = 0;
        std::optional<double> trimEnd;
        double duration = 0;
        QList<TimeRange> cuts;
        double pauseMin = 0;
        const void *events = nullptr;
        qsizetype eventCount = 0;
        bool operator==(const PauseInputs &) const = default;
    };
    std::optional<PauseInputs> m_pauseInputs;
    QList<TimeRange> m_pauses;

    RPToggle *m_zoomToggle;
    NoticeSlot *m_clickNotice;
    RPSlider *m_zoomSlider;
    StyledButton *m_regenerate;
    NoticeSlot *m_pausesNotice;
    QWidget *m_pauseControls;
    Chips *m_pauseChips;
    class SummaryLine *m_pauseSummary;
    StyledButton *m_cut;
    RPToggle *m_typingToggle;
    QWidget *m_speedRow;
    Chips *m_speedChips;
    RPToggle *m_keepSpeech;
    RPToggle *m_fillerToggle;
    NoticeSlot *m_fillerNotice;
    QWidget *m_alsoCutRow;
    MultiChips *m_alsoCut;
    RPToggle *m_trimToggle;
    NoticeSlot *m_trimNotice;
    QWidget *m_paddingRow;
    Chips *m_paddingChips;
    RPToggle *m_captionsToggle;
    NoticeSlot *m_captionsNotice;
    QWidget *m_captionControls;
    RPDropdown *m_style;
    Chips *m_position;
    Chips *m_words;
    QWidget *m_editRow;
    StyledButton *m_editTranscript;
};

} // namespace corvelle
