#pragma once

#include "app/ui/sheet_overlay.h"
#include "core/automation/caption_grouper.h"
#include "core/model/edits.h"
#include "core/model/transcript.h"

#include <QPointer>

#include <functional>
#include <optional>

class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace corvelle {

class ProjectDocument;
class StyledButton;

namespace TranscriptSheet {

// The words the captions show: no inferred words and, while filler removal is on, none whose midpoint
// lies in a cut it applied ([start, end)).
QList<TranscriptWord> visibleWords(const std::optional<Transcript> &transcript, const Edits &edits);
// One-line cues of at most 38 characters.
QList<CaptionCue> cuesOf(const QList<TranscriptWord> &visible);
// "%02d:%02d", minutes uncapped, a negative start as 0.
QString startText(double seconds);
// The full word list with each changed cue's words replaced. Cut filler words inside a changed cue keep
// their text and timing (and stay cut): they are not among the words the user saw.
QList<TranscriptWord> editedWords(
    const Transcript &transcript, const Edits &edits, const QList<CaptionCue> &cues, const QStringList &texts);

} // namespace TranscriptSheet

// The transcript editor, in a sheet over the main view: one growing field per caption line (built as
// they scroll into view), Cancel and Save. Save rewrites transcript.json first; only after a good
// write do the document's transcript and filler cuts change. A failed write keeps the sheet open with
// its edits and says why.
class TranscriptEditorSheet : public SheetOverlay {
    Q_OBJECT

public:
    static constexpr double contentWidth = 460;
    static constexpr double listHeight = 320;
    // Rows are built in batches as the list scrolls near its end.
    static constexpr int rowBatch = 40;

    TranscriptEditorSheet(ProjectDocument &doc, QWidget *host, std::function<void()> closed = {});
    ~TranscriptEditorSheet() override;

    const QList<CaptionCue> &cues() const { return m_cues; }
    const QStringList &texts() const { return m_texts; }
    void setText(int index, const QString &text);
    // True when it closed the sheet (nothing to write, or written).
    bool save();
    void cancel();
    QString errorText() const;
    int builtRows() const { return int(m_fields.size()); }
    QPlainTextEdit *field(int index) const { return m_fields.value(index); }
    StyledButton *saveButton() const { return m_save; }
    StyledButton *cancelButton() const { return m_cancel; }

    // Writes transcript.json; tests replace it to make the write fail.
    using Writer = std::function<void(ProjectDocument &doc, const Transcript &transcript)>;
    static void setWriterForTesting(Writer writer);

private:
    void load();
    void buildMoreRows();
    void close();

    QPointer<ProjectDocument> m_doc;
    std::function<void()> m_closed;
    QList<CaptionCue> m_cues;
    QStringList m_texts;
    QList<QPlainTextEdit *> m_fields;
    QWidget *m_panel;
    QScrollArea *m_scroll;
    QVBoxLayout *m_rows;
    class ErrorLine *m_error;
    StyledButton *m_cancel;
    StyledButton *m_save;
};

} // namespace corvelle
