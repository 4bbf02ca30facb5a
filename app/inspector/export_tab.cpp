/*
 * Builds the Export tab and keeps it in step with the open project and the export jobs. A chip
 * pick goes through the document's editExport, and nothing on screen is set by the pick itself:
 * the document's signals lead to ExportTab::refresh, which has the chips read the project again,
 * recomputes the summary and reconciles the job rows. The rows also listen to their own job, so
 * progress repaints one row without touching the tab. Row sizes, button places and painted text
 * are worked out by hand from the same few helpers, which therefore have to agree.
 */
#include "app/inspector/export_tab.h"

#include "app/document/export_center.h"
#include "app/document/project_document.h"
#include "app/ui/chips.h"
#include "app/ui/clock_text.h"
#include "app/ui/flow_icon.h"
#include "app/ui/note_target.h"
#include "app/ui/palette.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/rp_note.h"
#include "app/ui/rp_row.h"
#include "app/ui/rp_section.h"
#include "app/ui/shared_styles.h"
#include "app/ui/styled_button.h"
#include "app/ui/theme.h"
#include "core/render/exporter.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace corvelle {

namespace {

QFont nameFont()
{
    return Theme::font(12, QFont::Medium);
}

QFont statusFont()
{
    return Theme::font(12, QFont::Normal, true);
}

QFont messageFont()
{
    return Theme::font(11);
}

// Gives -1 when the value is not offered, as for a project at 24 fps when the options are 30 and
// 60; the chips' getters hand that on as it is.
template <typename T> int indexIn(const QList<T> &options, const T &value)
{
    return int(options.indexOf(value));
}

} // namespace

namespace ExportSummary {

// The path only fills a constructor argument: the spec is built to ask for its render size and is
// then dropped, so nothing is exported here.
QString sizeText(const ExportSettings &settings, CanvasAspect aspect)
{
    const QSizeF size = ExportJobSpec(settings, aspect, QStringLiteral("/tmp/x")).renderSize();
    return QString::number(qint64(size.width())) + QStringLiteral(" × ") + QString::number(qint64(size.height()));
}

// Worked example: 60 s at a video rate of 8,000,000 bit/s with the 160,000 bit/s audio gives 60 ×
// 8,160,000 ÷ 8 = 61,200,000 bytes; at best quality the audio is 256,000 and the result
// 61,920,000.
qint64 estimatedBytes(const ExportSettings &settings, CanvasAspect aspect, double seconds)
{
    // NaN has to be caught by isfinite, because NaN <= 0 is false and would let it through.
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    const ExportJobSpec spec(settings, aspect, QStringLiteral("/tmp/x"));
    const double audio = settings.quality == QualityPreset::best ? 256000 : 160000;
    // Computed in double from the first factor on, so a very long output cannot overflow an
    // integer before the range check below. The check matters because converting a double that
    // does not fit into qint64 is undefined.
    const double bytes = seconds * (double(spec.videoBitrate()) + audio) / 8;
    // 2^63 as a double; anything at or above it does not fit.
    if (!(bytes < 9223372036854775808.0))
        return std::numeric_limits<qint64>::max();
    return qint64(bytes);
}

} // namespace ExportSummary

// A summary line: the title (12-px medium, textSecondary) and at the right the value (12-px monospaced,
// textPrimary).
class SummaryRow : public QWidget {
public:
    explicit SummaryRow(const QString &title)
        : m_title(title)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // The tab sets all its values on every refresh, so an unchanged one returns early and costs no
    // repaint.
    void setValue(const QString &value)
    {
        if (value == m_value)
            return;
        m_value = value;
        update();
    }
    QString title() const { return m_title; }
    QString value() const { return m_value; }
    // The vertical policy is Fixed, so this height is the row's real height: the taller of the two
    // fonts, rounded up so that neither is cut.
    QSize sizeHint() const override
    {
        return { 240, int(std::ceil(std::max(QFontMetricsF(Theme::font(12, QFont::Medium)).height(),
                          QFontMetricsF(statusFont()).height()))) };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(Theme::font(12, QFont::Medium));
        painter.setPen(Palette::textSecondary());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
        painter.setFont(statusFont());
        painter.setPen(Palette::textPrimary());
        painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, m_value);
    }

private:
    QString m_title;
    QString m_value;
};

// The job row.

RecentExportRow::RecentExportRow(ExportJob *job, QWidget *parent)
    : QWidget(parent)
    , m_job(job)
    , m_upload(new StyledButton(std::make_shared<IconButtonStyle>(buttonSize),
          ButtonLabel { {}, LabelIcon::symbol(QStringLiteral("arrow.up.circle"), 13) }, this))
    , m_reveal(new StyledButton(std::make_shared<IconButtonStyle>(buttonSize),
          ButtonLabel { {}, FlowIcon::labelIcon(FlowIcon::Kind::folder, 13, 2) }, this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_upload->setToolTip(QStringLiteral(
        "Upload to YouTube: shows the file in the file manager and opens YouTube's upload page"));
    m_reveal->setToolTip(QStringLiteral("Show in file manager"));
    // m_job is a QPointer and turns null when the job is destroyed. The row can outlive its job
    // until the next rebuildRows, so both click handlers test it first.
    connect(m_upload, &QAbstractButton::clicked, this, [this] {
        if (m_job)
            m_job->revealAndOpenUploadPage();
    });
    connect(m_reveal, &QAbstractButton::clicked, this, [this] {
        if (m_job)
            m_job->reveal();
    });
    if (job) {
        connect(job, &ExportJob::progressChanged, this, &RecentExportRow::refresh);
        connect(job, &ExportJob::stateChanged, this, &RecentExportRow::refresh);
    }
    // Both buttons start out as visible children; this first call hides them unless the job is
    // already done.
    refresh();
}

// The percentage is clamped and then truncated, not rounded: progress 0.999 shows as 99%, and 100%
// appears only once progress reaches 1.
QString RecentExportRow::statusText(const ExportJob &job)
{
    switch (job.state()) {
    case ExportJob::State::running: {
        const double percent = std::clamp(job.progress(), 0.0, 1.0) * 100;
        return QStringLiteral("Exporting ") + QString::asprintf("%lld", qint64(percent)) + QStringLiteral("%");
    }
    case ExportJob::State::done: {
        const QString size = job.fileSizeText();
        return size.isEmpty() ? QStringLiteral("Done") : size;
    }
    case ExportJob::State::cancelled:
        return QStringLiteral("Cancelled");
    case ExportJob::State::failed:
        return QStringLiteral("Failed");
    }
    // Reached only by a state that has no case above.
    return {};
}

// Brings the row in line with its job's state. The buttons' visibility comes first, because the
// button layout and the width left for the name both depend on it.
void RecentExportRow::refresh()
{
    const bool done = m_job && m_job->state() == ExportJob::State::done;
    // A finished GIF gets the reveal button alone.
    m_upload->setVisible(done && m_job->settings().format != ExportFormat::gif);
    m_reveal->setVisible(done);
    // The wanted height changes with the state, since the progress bar and the failure message
    // come and go, so the parent layout has to ask again.
    updateGeometry();
    // Showing or hiding a button does not resize the row, so no resize event would come by itself
    // and the buttons would keep their old places. The handler never reads its argument, which
    // makes the null event fine.
    resizeEvent(nullptr);
    update();
}

// Height of the first line, shared by name, status and buttons. It is at least buttonSize, so the
// line does not jump when the buttons appear at the end of a job.
double RecentExportRow::topHeight() const
{
    return std::max({ buttonSize, QFontMetricsF(nameFont()).height(), QFontMetricsF(statusFont()).height() });
}

// Each shown button takes 22 + 8 = 30 px, so a done video job reserves 60, a done GIF 30 and any
// other state 0. The 8 px of the leftmost button is the gap to the status text. isHidden is asked
// instead of isVisible because the latter is also false while a parent is hidden, which would give
// wrong sizes before the tab is shown.
double RecentExportRow::buttonsWidth() const
{
    double width = 0;
    for (StyledButton *button : { m_upload, m_reveal })
        if (!button->isHidden())
            width += buttonSize + 8;
    return width;
}

// Breaks the failure message for the given width and returns the lines as plain strings; outside
// the failed state there are none. Measuring and painting both come through here, so the height
// reserved and the lines drawn follow the same breaks.
QStringList RecentExportRow::layoutMessage(double width) const
{
    if (!m_job || m_job->state() != ExportJob::State::failed)
        return {};
    const QString text = m_job->failureMessage();
    QTextLayout layout(text, messageFont());
    QTextOption option;
    // Lets a long path or other text without spaces break inside a word instead of running past
    // the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    // Text beyond the second line is left out; a short message ends the loop earlier through the
    // invalid line.
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Setting the width is what breaks the line, so textStart and textLength may be read only
        // after it. The floor of 1 covers a row that has no width yet.
        line.setLineWidth(std::max(width, 1.0));
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QStringList RecentExportRow::messageLines() const
{
    return layoutMessage(width());
}

// The name gets what the buttons and the status leave over. At 280 px with both buttons and a
// status 50 px wide that is 280 - 60 - 50 - 8 = 162 px; a negative remainder counts as 0.
// paintEvent computes the same space for the rectangle it draws the name in, so change both
// together.
QString RecentExportRow::shownName() const
{
    if (!m_job)
        return {};
    const QFontMetricsF status(statusFont());
    const double available = width() - buttonsWidth() - status.horizontalAdvance(statusText(*m_job)) - 8;
    return QFontMetricsF(nameFont()).elidedText(m_job->fileName(), Qt::ElideMiddle, std::max(available, 0.0));
}

// Adds up the parts in the order paintEvent draws them. With a first line of 22 px a running job
// needs 22 + 6 + 4 = 32; a failed one needs 22 + 6 plus one message line height for each line.
int RecentExportRow::heightForWidth(int width) const
{
    double height = topHeight();
    if (m_job && m_job->state() == ExportJob::State::running)
        height += spacing + barHeight;
    const QStringList lines = layoutMessage(width);
    if (!lines.isEmpty())
        height += spacing + lines.size() * QFontMetricsF(messageFont()).height();
    return int(std::ceil(height));
}

QSize RecentExportRow::sizeHint() const
{
    return { 280, heightForWidth(280) };
}

// A minimum width of 0 lets the panel shrink the row freely, as the name is elided to fit. The
// height is that of the current width, so the layout cannot squeeze the bar or the message away.
QSize RecentExportRow::minimumSizeHint() const
{
    return { 0, heightForWidth(std::max(width(), 1)) };
}

// Places the buttons from the right edge leftwards. In a row 280 px wide reveal sits at x = 258
// and upload at 228; a hidden button takes no space.
void RecentExportRow::resizeEvent(QResizeEvent *)
{
    double right = width();
    const int top = int((topHeight() - buttonSize) / 2);
    // Reveal last, the upload button before it.
    for (StyledButton *button : { m_reveal, m_upload }) {
        if (button->isHidden())
            continue;
        right -= buttonSize;
        button->setGeometry(int(right), top, int(buttonSize), int(buttonSize));
        right -= 8;
    }
}

// Draws the status first, right up against the buttons' space, then the name in the rest, then the
// bar or the message below. The state decides which of the two lower parts appears, so they never
// share a row.
void RecentExportRow::paintEvent(QPaintEvent *)
{
    if (!m_job)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double top = topHeight();
    const QString status = statusText(*m_job);
    const QFontMetricsF statusMetrics(statusFont());
    const double statusWidth = statusMetrics.horizontalAdvance(status);
    const double statusRight = width() - buttonsWidth();
    painter.setFont(statusFont());
    painter.setPen(Palette::textPrimary());
    // One pixel more than the measured width, as slack for rounding.
    painter.drawText(QRectF(statusRight - statusWidth, 0, statusWidth + 1, top),
        Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, status);
    painter.setFont(nameFont());
    painter.setPen(Palette::textBright());
    painter.drawText(QRectF(0, 0, std::max(statusRight - statusWidth - 8, 0.0), top),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownName());
    double y = top;
    if (m_job->state() == ExportJob::State::running) {
        y += spacing;
        const QRectF track(0, y, width(), barHeight);
        RoundedShape::fill(painter, track, barHeight / 2, Palette::track());
        const double fraction = std::clamp(m_job->progress(), 0.0, 1.0);
        // At 0 only the empty track is drawn.
        if (fraction > 0)
            RoundedShape::fill(painter, QRectF(0, y, width() * fraction, barHeight), barHeight / 2, Theme::accent());
        y += barHeight;
    }
    const QStringList lines = messageLines();
    if (!lines.isEmpty()) {
        y += spacing;
        painter.setFont(messageFont());
        painter.setPen(Palette::textFaint());
        const double line = QFontMetricsF(messageFont()).height();
        for (const QString &text : lines) {
            painter.drawText(QRectF(0, y, width(), line), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
            y += line;
        }
    }
}

// The tab.

ExportTab::ExportTab(ExportCenter &exports, QWidget *parent)
    : InspectorPage(parent)
    , m_exports(exports)
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(padding, padding, padding, padding);
    page->setSpacing(sectionSpacing);
    // These three helpers look m_document up at the time of the call, so chips built once here
    // follow whichever document is open later. Without a document the getters read default
    // settings and an edit does nothing.
    const auto doc = [this] { return m_document.data(); };
    const auto settings = [doc] { return doc() ? doc()->project().exportSettings : ExportSettings(); };
    const auto edit = [doc](const std::function<void(ExportSettings &)> &change) {
        if (doc())
            doc()->editExport(change);
    };

    // The index is the only link between a chip and its value, so each list must keep the order of
    // the titles passed to its Chips: index 1 is both "GIF" and ExportFormat::gif. Being static,
    // the lists can be used in the lambdas without capture and outlive the constructor.
    static const QList<ExportFormat> formats { ExportFormat::mp4, ExportFormat::gif, ExportFormat::mov };
    static const QList<QualityPreset> qualities { QualityPreset::clientShare, QualityPreset::better, QualityPreset::best };
    static const QList<ExportResolution> resolutions { ExportResolution::p720, ExportResolution::p1080, ExportResolution::p4k };
    static const QList<qint64> rates { 30, 60 };
    static const QList<VideoCodecChoice> codecs { VideoCodecChoice::h264, VideoCodecChoice::hevc };

    auto *section = new RPSection(QStringLiteral("Export"));
    m_format = new Chips({ QStringLiteral("MP4"), QStringLiteral("GIF"), QStringLiteral("MOV") },
        [settings] { return indexIn(formats, settings().format); },
        [edit](int i) {
            // An index outside the list is dropped before it can be used to read the list.
            if (i >= 0 && i < formats.size())
                edit([i](ExportSettings &s) { s.format = formats[i]; });
        });
    section->addWidget(new RPRow(QStringLiteral("Format"), m_format));
    m_quality = new Chips({ QStringLiteral("Good"), QStringLiteral("Better"), QStringLiteral("Best") },
        [settings] { return indexIn(qualities, settings().quality); },
        [edit](int i) {
            if (i >= 0 && i < qualities.size())
                edit([i](ExportSettings &s) { s.quality = qualities[i]; });
        });
    section->addWidget(new RPRow(QStringLiteral("Quality"), m_quality));
    m_resolution = new Chips({ QStringLiteral("720p"), QStringLiteral("1080p"), QStringLiteral("4K") },
        [settings] { return indexIn(resolutions, settings().resolution); },
        [edit](int i) {
            if (i >= 0 && i < resolutions.size())
                edit([i](ExportSettings &s) { s.resolution = resolutions[i]; });
        });
    m_fps = new Chips({ QStringLiteral("30 fps"), QStringLiteral("60 fps") },
        [settings] { return indexIn(rates, settings().fps); },
        [edit](int i) {
            if (i >= 0 && i < rates.size())
                edit([i](ExportSettings &s) { s.fps = rates[i]; });
        });
    m_codec = new Chips({ QStringLiteral("H.264"), QStringLiteral("HEVC") },
        [settings] { return indexIn(codecs, settings().codec); },
        [edit](int i) {
            if (i >= 0 && i < codecs.size())
                edit([i](ExportSettings &s) { s.codec = codecs[i]; });
        });
    // The three video-only rows share one container, so refresh can hide them together for GIF.
    m_videoRows = new QWidget;
    auto *video = new QVBoxLayout(m_videoRows);
    video->setContentsMargins(0, 0, 0, 0);
    video->setSpacing(int(RPSection::spacing));
    video->addWidget(new RPRow(QStringLiteral("Resolution"), m_resolution));
    video->addWidget(new RPRow(QStringLiteral("Frame rate"), m_fps));
    video->addWidget(new RPRow(QStringLiteral("Codec"), m_codec));
    section->addWidget(m_videoRows);
    m_gifNote = new RPNote(QStringLiteral("GIFs export at 540p, 15 fps. Best for clips under 30 seconds."));
    section->addWidget(m_gifNote);
    ShellNav::setNoteTarget(section, QStringLiteral("inspector.export.settings"));
    page->addWidget(section);

    auto *summary = new RPSection(QStringLiteral("Summary"));
    m_sizeRow = new SummaryRow(QStringLiteral("Size"));
    m_lengthRow = new SummaryRow(QStringLiteral("Length"));
    m_estimateRow = new SummaryRow(QStringLiteral("Estimated file"));
    summary->addWidget(m_sizeRow);
    summary->addWidget(m_lengthRow);
    summary->addWidget(m_estimateRow);
    page->addWidget(summary);

    m_recent = new RPSection(QStringLiteral("Recent exports"));
    page->addWidget(m_recent);
    // Takes up the spare height, keeping the sections at the top of a tall panel.
    page->addStretch(1);

    connect(&m_exports, &ExportCenter::jobsChanged, this, &ExportTab::refresh);
    refresh();
}

ExportTab::~ExportTab() = default;

// Null is accepted and shows the defaults. The old document's connections must go first, or its
// later changes would still refresh this tab. If that document was destroyed already, m_document
// is null and its connections went with it.
void ExportTab::setDocument(ProjectDocument *document)
{
    if (document == m_document)
        return;
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = document;
    if (document) {
        connect(document, &ProjectDocument::projectChanged, this, &ExportTab::refresh);
        connect(document, &ProjectDocument::sceneChanged, this, &ExportTab::refresh);
    }
    refresh();
}

// Safe to call at any time, with or without a document or a scene: missing settings fall back to
// the defaults, a missing aspect to wide and a missing scene to a length of 0.
void ExportTab::refresh()
{
    const ExportSettings settings = m_document ? m_document->project().exportSettings : ExportSettings();
    const CanvasAspect aspect = m_document ? m_document->project().look.canvasAspect : CanvasAspect::wide;
    for (Chips *chips : { m_format, m_quality, m_resolution, m_fps, m_codec })
        chips->refresh();
    const bool gif = settings.format == ExportFormat::gif;
    m_videoRows->setVisible(!gif);
    m_gifNote->setVisible(gif);

    const double length = m_document && m_document->scene() ? m_document->scene()->timeline.outputDuration() : 0;
    m_sizeRow->setValue(ExportSummary::sizeText(settings, aspect));
    m_lengthRow->setValue(clockText(std::max(length, 0.0), true));
    m_estimateRow->setVisible(!gif);
    // The value is set even while the row is hidden for GIF, so it is current when a video format
    // brings the row back.
    m_estimateRow->setValue(ExportJob::sizeText(ExportSummary::estimatedBytes(settings, aspect, length)));
    rebuildRows();
}

// Matches the rows to the centre's jobs by id, reusing widgets instead of rebuilding them. Retired
// rows go first, then the remaining jobs are walked from the last to the first: jobs A, B, C give
// C at position 0, B at 1 and A at 2.
void ExportTab::rebuildRows()
{
    const QList<ExportJob *> &jobs = m_exports.jobs();
    m_recent->setVisible(!jobs.isEmpty());
    // Rows are kept per job; a row whose job left is hidden and deleted later.
    QSet<QUuid> live;
    for (ExportJob *job : jobs)
        live.insert(job->id());
    for (auto it = m_rowsById.begin(); it != m_rowsById.end();) {
        if (!live.contains(it.key())) {
            it.value()->hide();
            // Deletion waits for the event loop, so a row is not destroyed while one of its own
            // signals is still being handled. Until then it stays in the layout, and the loop
            // below inserts the live rows ahead of it.
            it.value()->deleteLater();
            // erase returns the next entry; advancing the old iterator would be invalid.
            it = m_rowsById.erase(it);
        } else {
            ++it;
        }
    }
    QVBoxLayout *content = m_recent->content();
    for (qsizetype i = jobs.size() - 1, position = 0; i >= 0; --i, ++position) {
        ExportJob *job = jobs[i];
        // An unknown id yields a null pointer, which marks a job without a row.
        RecentExportRow *row = m_rowsById.value(job->id());
        if (!row) {
            row = new RecentExportRow(job);
            m_rowsById.insert(job->id(), row);
        }
        // Only a row in the wrong place is moved. removeWidget takes it out of the layout without
        // deleting it, so it can go straight back in.
        if (content->indexOf(row) != int(position)) {
            content->removeWidget(row);
            content->insertWidget(int(position), row);
        }
        row->show();
        row->refresh();
    }
}

// Follows what refresh has hidden: for GIF only size and length are returned. isHidden gives the
// right answer even while the tab itself is not on screen.
QList<std::pair<QString, QString>> ExportTab::summaryRows() const
{
    QList<std::pair<QString, QString>> out;
    for (SummaryRow *row : { m_sizeRow, m_lengthRow, m_estimateRow })
        if (!row->isHidden())
            out.append({ row->title(), row->value() });
    return out;
}

// Reads the order from the layout, as the hash has none. The cast gives null for an item that is
// another widget or no widget, and such items are skipped.
QList<RecentExportRow *> ExportTab::rows() const
{
    QList<RecentExportRow *> out;
    QVBoxLayout *content = m_recent->content();
    for (int i = 0; i < content->count(); ++i)
        if (auto *row = qobject_cast<RecentExportRow *>(content->itemAt(i)->widget()))
            out.append(row);
    return out;
}

} // namespace corvelle
