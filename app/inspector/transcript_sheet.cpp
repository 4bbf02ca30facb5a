/*
 * Lets the user reword a transcript through the captions it produces and puts the new words back
 * into the document. The words the captions show are grouped into cues, and each cue's start, its
 * joined text and its row share one index across the cue, text and field lists. Rows are built in
 * batches while the list scrolls, but the text list covers every cue from the start, so saving
 * does not depend on which rows exist. On save, changed cues replace the words in their time
 * range; the result is written out first and handed to the document only if that succeeded.
 */
#include "app/inspector/transcript_sheet.h"

#include "app/document/project_document.h"
#include "app/ui/accent_compact_button_style.h"
#include "app/ui/palette.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/rp_button_style.h"
#include "app/ui/styled_button.h"
#include "app/ui/theme.h"
#include "core/automation/transcript_edit.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <optional>
#include <tuple>

namespace corvelle {

namespace {

// Every caption is held this long after its last word.
constexpr double captionHold = 0.35;
const QColor sheetFill(0x1B, 0x1B, 0x21);
const QColor titleColor(0xF4, 0xF4, 0xF6);

// One writer shared by every sheet in the process. While it is empty, save() writes through the
// document's bundle; once set, it stays in force until it is replaced.
TranscriptEditorSheet::Writer &writer()
{
    static TranscriptEditorSheet::Writer write;
    return write;
}

// The baseline for spotting edits: load() fills the fields with this text and editedWords()
// compares against it, so both have to join the lines in the same way.
QString joined(const CaptionCue &cue)
{
    return cue.lines.join(QLatin1Char(' '));
}

// A word belongs to a cut when its midpoint does, so a cut that only grazes a word leaves it
// alone. The range is half-open: a word at 1.0 lasting 0.5 has its midpoint at 1.25, so a cut from
// 1.0 to 1.25 misses it and one from 1.25 to 1.5 takes it.
bool inCut(const TranscriptWord &word, const QList<TimeRange> &cuts)
{
    const double mid = word.start + word.duration / 2;
    return std::any_of(cuts.begin(), cuts.end(), [mid](const TimeRange &cut) { return cut.start <= mid && mid < cut.end; });
}

using WordKey = std::tuple<double, double, QString>;
// The times are compared exactly, so a key finds its word again only if start, duration and text
// all came through an edit untouched.
WordKey keyOf(const TranscriptWord &word)
{
    return { word.start, word.duration, word.text };
}

// Empty text counts as blank too, since all_of holds for an empty range.
bool isBlank(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); });
}

// Where the correction of each cue stops: just after its last word ends. A cue that the next one cut
// back ends less than a hold after its last word, so its own end can leave that word out of the
// correction (the word would stay and the new text be spread over the others). The cues are laid out
// from the words the captions show, in start order, so each cue's text is the next words joined; once
// they no longer match (the transcript changed meanwhile), the cue's end less the hold stands in.
QList<double> correctionEnds(const QList<TranscriptWord> &visible, const QList<CaptionCue> &cues)
{
    // These pointers refer into `visible`, so they must not outlive the call: editedWords() passes
    // a temporary list.
    QList<const TranscriptWord *> kept;
    for (const TranscriptWord &word : visible)
        if (!isBlank(word.text))
            kept.append(&word);
    // A stable sort keeps words with the same start in transcript order; swapping them would make
    // the joined text differ from the cue's.
    std::stable_sort(kept.begin(), kept.end(), [](const TranscriptWord *a, const TranscriptWord *b) { return a->start < b->start; });
    QList<double> ends;
    qsizetype next = 0;
    bool matching = true;
    for (const CaptionCue &cue : cues) {
        const QString text = joined(cue);
        std::optional<double> end;
        if (matching) {
            QString words;
            qsizetype i = next;
            // Takes words until they are at least as long as the cue's text. For "Hello world",
            // "Hello" gives 5 of 11 characters, so "world" is added with a space, reaching 11, and
            // the two strings are then compared.
            while (i < kept.size() && words.size() < text.size()) {
                if (!words.isEmpty())
                    words.append(QLatin1Char(' '));
                words.append(kept[i]->text);
                ++i;
            }
            // Requiring i > next rejects a cue with empty text, which would otherwise match
            // without any word and leave no last word to read.
            if (words == text && i > next) {
                const TranscriptWord &last = *kept[i - 1];
                // The extra millisecond puts the end just past the word: a last word at 0.5
                // lasting 0.3 gives 0.801.
                end = last.start + last.duration + 0.001;
                // Never as far as the next cue's first word, should the words overlap.
                if (i < kept.size() && kept[i]->start > last.start + 2 * TranscriptEdit::tolerance)
                    end = std::min(*end, kept[i]->start);
                next = i;
            } else {
                // After one mismatch `next` no longer marks where the following cue begins, so all
                // later cues use the fallback as well.
                matching = false;
            }
        }
        // The fallback takes the hold off the cue's end: a cue ending at 4.0 is corrected up to
        // 3.651.
        ends.append(end.value_or(cue.end - captionHold + 0.001));
    }
    return ends;
}

QFont fieldFont()
{
    return Theme::font(12.5);
}

// A cue's text field: plain text on controlFill with a controlBorder border, radius 7, padded 8 × 6,
// as tall as its wrapped text.
class CueField : public QPlainTextEdit {
public:
    CueField()
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFont(fieldFont());
        setViewportMargins(8, 6, 8, 6);
        document()->setDocumentMargin(0);
        QPalette colors = palette();
        colors.setColor(QPalette::Base, Qt::transparent);
        colors.setColor(QPalette::Text, Qt::white);
        setPalette(colors);
        viewport()->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Connected before any text is set, so the first setPlainText() already sizes the field.
        connect(this, &QPlainTextEdit::textChanged, this, &CueField::fit);
    }
    void fit()
    {
        // Before layout the viewport may have no usable width, so the field's own width less 8 of
        // padding on each side stands in: 300 gives 284.
        const double width = std::max(1, viewport()->width() > 1 ? viewport()->width() : this->width() - 16);
        const QFontMetricsF metrics(fieldFont());
        // An empty field is measured as a single space, so it keeps the height of one line.
        const QString text = toPlainText().isEmpty() ? QStringLiteral(" ") : toPlainText();
        const double textHeight
            = metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap | Qt::TextWrapAnywhere, text).height();
        // The 12 is the padding of 6 above and below, with 2 to spare. Changing the height brings
        // another resizeEvent() and so another fit(), but the width is unchanged then, the same
        // height results and the recursion ends.
        setFixedHeight(int(std::ceil(std::max(textHeight, metrics.lineSpacing()) + 12 + 2)));
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QPlainTextEdit::resizeEvent(event);
        fit();
    }
    // The rounded box goes on the field itself: the viewport is inset by the padding, so a box drawn
    // there would lose its corners, border and padding. The transparent viewport draws the text over it.
    bool event(QEvent *event) override
    {
        // Only the field's own paint event is taken over. The viewport's paint events arrive
        // through viewportEvent(), so returning true here does not stop the text from being drawn.
        if (event->type() != QEvent::Paint)
            return QPlainTextEdit::event(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        RoundedShape::fill(painter, QRectF(rect()), 7, Palette::controlFill());
        RoundedShape::border(painter, QRectF(rect()), 7, Palette::controlBorder());
        return true;
    }
};

} // namespace

// The save failure: 11-px text in the danger colour, wrapped.
class ErrorLine : public QLabel {
public:
    ErrorLine()
    {
        setWordWrap(true);
        setFont(Theme::font(11));
        QPalette colors = palette();
        colors.setColor(QPalette::WindowText, Theme::danger());
        setPalette(colors);
        // Hidden explicitly, so showing the panel does not reveal it; errorText() relies on this
        // to tell whether a failure is on display.
        hide();
    }
};

namespace TranscriptSheet {

// Gives the words that captions are made from: inferred words are dropped, and so are words inside
// the applied filler cuts while filler removal is on. editedWords() calls it again to line the
// cues up with their words, so a change to this filter affects both showing and saving.
QList<TranscriptWord> visibleWords(const std::optional<Transcript> &transcript, const Edits &edits)
{
    QList<TranscriptWord> out;
    if (!transcript)
        return out;
    for (TranscriptWord word : transcript->words) {
        if (word.inferred)
            continue;
        if (edits.fillerWords.enabled && inCut(word, edits.fillerWords.appliedCuts))
            continue;
        word.inferred = false;
        out.append(word);
    }
    return out;
}

QList<CaptionCue> cuesOf(const QList<TranscriptWord> &visible)
{
    return CaptionGrouper::cues(visible, 1, 38);
}

QString startText(double seconds)
{
    // Non-finite, zero and negative times become 00:00, and the cap keeps the conversion within
    // qint64. Minutes are not rolled over into hours: 75.9 gives 01:15 and 3725 gives 62:05.
    const qint64 whole = std::isfinite(seconds) && seconds > 0 ? qint64(std::min(seconds, 9.0e15)) : 0;
    return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
}

QList<TranscriptWord> editedWords(
    const Transcript &transcript, const Edits &edits, const QList<CaptionCue> &cues, const QStringList &texts)
{
    QList<TranscriptWord> words = transcript.words;
    // The replacement skips inferred words, so the cut fillers the user never saw go in marked as such
    // and come out as they were.
    std::map<WordKey, int> hidden;
    if (edits.fillerWords.enabled) {
        for (TranscriptWord &word : words) {
            if (!word.inferred && inCut(word, edits.fillerWords.appliedCuts)) {
                word.inferred = true;
                // Counted rather than just noted, because identical words can occur more than once
                // and each needs its own restoring.
                ++hidden[keyOf(word)];
            }
        }
    }
    // Worked out once from the unedited transcript. After the first replacement the words would no
    // longer match the texts of the cues.
    const QList<double> ends = correctionEnds(visibleWords(transcript, edits), cues);
    for (qsizetype i = 0; i < cues.size() && i < texts.size(); ++i) {
        // Untouched cues are skipped, so their words keep their exact timing instead of being laid
        // out again.
        if (texts[i] == joined(cues[i]))
            continue;
        // Each replacement works on the result of the one before, so several changed cues add up
        // in one list.
        words = TranscriptEdit::replace(words, cues[i].start, ends[i], texts[i]);
    }
    for (TranscriptWord &word : words) {
        if (!word.inferred)
            continue;
        const auto it = hidden.find(keyOf(word));
        if (it != hidden.end() && it->second > 0) {
            word.inferred = false;
            // Using up one count per restored word leaves words that were inferred from the start
            // marked as such once the count is spent.
            --it->second;
        }
    }
    return words;
}

} // namespace TranscriptSheet

void TranscriptEditorSheet::setWriterForTesting(Writer write)
{
    writer() = std::move(write);
}

TranscriptEditorSheet::TranscriptEditorSheet(ProjectDocument &doc, QWidget *host, std::function<void()> closed)
    : SheetOverlay(host)
    , m_doc(&doc)
    , m_closed(std::move(closed))
    , m_panel(new QWidget)
    , m_scroll(new QScrollArea)
    , m_error(new ErrorLine)
    , m_cancel(new StyledButton(std::make_shared<RPButtonStyle>(), QStringLiteral("Cancel")))
    , m_save(new StyledButton(std::make_shared<AccentCompactButtonStyle>(), QStringLiteral("Save")))
{
    m_panel->setAutoFillBackground(true);
    QPalette colors = m_panel->palette();
    colors.setColor(QPalette::Window, sheetFill);
    m_panel->setPalette(colors);
    m_panel->setFixedWidth(int(contentWidth));
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto *title = new QLabel(QStringLiteral("Edit transcript"));
    title->setFont(Theme::font(16, QFont::Bold));
    QPalette titleColors = title->palette();
    titleColors.setColor(QPalette::WindowText, titleColor);
    title->setPalette(titleColors);
    column->addWidget(title);
    auto *subtitle = new QLabel(QStringLiteral("Change the words captions show. Timing stays where it was."));
    subtitle->setFont(Theme::font(12));
    subtitle->setWordWrap(true);
    QPalette subtitleColors = subtitle->palette();
    subtitleColors.setColor(QPalette::WindowText, Palette::textSecondary());
    subtitle->setPalette(subtitleColors);
    column->addWidget(subtitle);

    auto *list = new QWidget;
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 4, 0);
    m_rows->setSpacing(8);
    // The trailing stretch keeps a short list at the top. buildMoreRows() inserts in front of it
    // and relies on it being the last item.
    m_rows->addStretch(1);
    m_scroll->setWidget(list);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setFixedHeight(int(listHeight));
    m_scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    column->addWidget(m_scroll);
    column->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    connect(m_cancel, &QAbstractButton::clicked, this, &TranscriptEditorSheet::cancel);
    connect(m_save, &QAbstractButton::clicked, this, &TranscriptEditorSheet::save);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // The next batch is built once the view is within one list height of the bottom, so rows
        // are there before the user reaches the end.
        if (value >= m_scroll->verticalScrollBar()->maximum() - int(listHeight))
            buildMoreRows();
    });
    setDefaultAction([this] { save(); });

    // Needs the row layout and its stretch in place, and runs before adjustSize() so that the
    // panel is measured with its first rows.
    load();
    setContent(m_panel);
    m_panel->adjustSize();
    show();
    raise();
    setFocus();
}

TranscriptEditorSheet::~TranscriptEditorSheet() = default;

void TranscriptEditorSheet::load()
{
    m_cues = TranscriptSheet::cuesOf(TranscriptSheet::visibleWords(m_doc->transcript(), m_doc->project().edits));
    m_texts.clear();
    for (const CaptionCue &cue : m_cues)
        m_texts.append(joined(cue));
    buildMoreRows();
}

void TranscriptEditorSheet::buildMoreRows()
{
    // The number of fields built so far is also the index of the next cue, so repeated calls carry
    // on where the last stopped and do nothing once every cue has a row.
    const int from = int(m_fields.size());
    const int to = std::min(int(m_cues.size()), from + rowBatch);
    for (int i = from; i < to; ++i) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto *time = new QLabel(TranscriptSheet::startText(m_cues[i].start));
        time->setFont(Theme::font(11, QFont::Normal, true));
        QPalette timeColors = time->palette();
        timeColors.setColor(QPalette::WindowText, Palette::textFaint());
        time->setPalette(timeColors);
        time->setFixedWidth(52);
        time->setContentsMargins(0, 6, 0, 0);
        time->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        line->addWidget(time, 0, Qt::AlignTop);
        auto *field = new CueField;
        field->setPlainText(m_texts[i]);
        // Connected after the field is filled, so building a row never writes to m_texts; only
        // later changes do.
        connect(field, &QPlainTextEdit::textChanged, this, [this, i, field] {
            if (i < m_texts.size())
                m_texts[i] = field->toPlainText();
        });
        line->addWidget(field, 1, Qt::AlignTop);
        m_rows->insertWidget(m_rows->count() - 1, row);
        m_fields.append(field);
    }
}

void TranscriptEditorSheet::setText(int index, const QString &text)
{
    if (index < 0 || index >= m_texts.size())
        return;
    // Rows are built in order, so reaching a late index means building all the batches before it.
    while (index >= m_fields.size() && m_fields.size() < m_cues.size())
        buildMoreRows();
    if (index < m_fields.size())
        m_fields[index]->setPlainText(text);
    // Also covers an index without a field, where no textChanged would store the text.
    m_texts[index] = text;
}

QString TranscriptEditorSheet::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

// Returns true whenever the sheet closes, including when there was nothing to save, and false when
// writing failed and the sheet stays open.
bool TranscriptEditorSheet::save()
{
    if (!m_doc || !m_doc->transcript()) {
        close();
        return true;
    }
    const Transcript &current = *m_doc->transcript();
    Transcript edited = current;
    edited.words = TranscriptSheet::editedWords(current, m_doc->project().edits, m_cues, m_texts);
    // Unchanged words end here, so neither the writer nor the document is touched.
    if (edited == current) {
        close();
        return true;
    }
    try {
        if (writer())
            writer()(*m_doc, edited);
        else
            m_doc->bundle().writeTranscript(edited);
    } catch (const std::exception &error) {
        // The edits stay in the sheet, and the document keeps what is on disk.
        m_error->setText(QStringLiteral("Couldn't save the transcript. ") + QString::fromUtf8(error.what()));
        m_error->show();
        m_panel->adjustSize();
        return false;
    }
    // Reached only after the write succeeded. The filler cuts are reapplied after the new
    // transcript is set, so that they work from the edited words.
    m_doc->setTranscript(edited);
    m_doc->reapplyFillerCuts();
    close();
    return true;
}

void TranscriptEditorSheet::cancel()
{
    close();
}

void TranscriptEditorSheet::close()
{
    hide();
    // The callback is moved out before it is called, so it runs at most once even if it leads back
    // into close().
    if (m_closed)
        std::exchange(m_closed, {})();
    // Deletion waits for the event loop, because close() can be running inside a click on one of
    // the sheet's own buttons.
    deleteLater();
}

} // namespace corvelle
