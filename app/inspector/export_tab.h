#pragma once

#include "app/document/export_job.h"
#include "app/inspector/inspector_page.h"

#include <QHash>
#include <QPointer>
#include <QUuid>

class QVBoxLayout;

namespace corvelle {

class Chips;
class ExportCenter;
class RPNote;
class RPSection;
class StyledButton;

// What the Export tab's summary shows for a project's export settings and output length.
namespace ExportSummary {

// "1920 × 1080": the render size's whole parts.
QString sizeText(const ExportSettings &settings, CanvasAspect aspect);
// Output length × (video + audio bit rate) ÷ 8, truncated; saturates at the int64 maximum. A negative
// or non-finite length counts as none.
qint64 estimatedBytes(const ExportSettings &settings, CanvasAspect aspect, double seconds);

} // namespace ExportSummary

// One export job of this run: the file name (cut in the middle when long), the status text, a thin
// progress bar while running, the failure message (at most two lines) when failed, and for a done job
// the upload and reveal buttons. Follows its job's signals.
class RecentExportRow : public QWidget {
    Q_OBJECT

public:
    static constexpr double spacing = 6;
    static constexpr double barHeight = 4;
    static constexpr double buttonSize = 22;

    explicit RecentExportRow(ExportJob *job, QWidget *parent = nullptr);

    ExportJob *job() const { return m_job; }
    static QString statusText(const ExportJob &job);
    // The name as drawn in `width` px.
    QString shownName() const;
    // The failure message's lines as drawn (at most two).
    QStringList messageLines() const;
    StyledButton *uploadButton() const { return m_upload; }
    StyledButton *revealButton() const { return m_reveal; }
    void refresh();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double topHeight() const;
    double buttonsWidth() const;
    QStringList layoutMessage(double width) const;

    QPointer<ExportJob> m_job;
    StyledButton *m_upload;
    StyledButton *m_reveal;
};

// The inspector's Export tab: the settings chips (format, quality, and for video resolution, frame rate
// and codec), the summary and, while there are jobs, the recent exports newest first. Built once;
// refreshed on the document's and the export centre's signals. Each pick is one keyless export edit.
class ExportTab : public InspectorPage {
    Q_OBJECT

public:
    explicit ExportTab(ExportCenter &exports, QWidget *parent = nullptr);
    ~ExportTab() override;

    void setDocument(ProjectDocument *document) override;
    void refresh() override;

    Chips *formatChips() const { return m_format; }
    Chips *qualityChips() const { return m_quality; }
    Chips *resolutionChips() const { return m_resolution; }
    Chips *fpsChips() const { return m_fps; }
    Chips *codecChips() const { return m_codec; }
    QWidget *videoRows() const { return m_videoRows; }
    RPNote *gifNote() const { return m_gifNote; }
    RPSection *recentSection() const { return m_recent; }
    // The summary rows as (title, value), in order.
    QList<std::pair<QString, QString>> summaryRows() const;
    QList<RecentExportRow *> rows() const;

private:
    void rebuildRows();

    ExportCenter &m_exports;
    QPointer<ProjectDocument> m_document;
    Chips *m_format;
    Chips *m_quality;
    Chips *m_resolution;
    Chips *m_fps;
    Chips *m_codec;
    QWidget *m_videoRows;
    RPNote *m_gifNote;
    QVBoxLayout *m_summary;
    class SummaryRow *m_sizeRow;
    class SummaryRow *m_lengthRow;
    class SummaryRow *m_estimateRow;
    RPSection *m_recent;
    QHash<QUuid, RecentExportRow *> m_rowsById;
};

} // namespace corvelle
