/*
 * Keeps one ExportChip in step with the newest export job. Changes of the job list and of the
 * followed job's state both lead to refresh(), which picks the job, shows or hides the chip and
 * announces the new size.
 */
#include "app/window/export_status_pill.h"

#include "app/document/export_center.h"
#include "app/editor/export_chip.h"

namespace corvelle {

ExportStatusPill::ExportStatusPill(ProduceUI *ui, QWidget *parent)
    : QWidget(parent)
    , m_chip(new ExportChip(ui, this))
{
    m_chip->hide();
}

void ExportStatusPill::setExportCenter(ExportCenter *exports)
{
    // The old centre's connection goes first, so replacing the centre leaves no second route into
    // refresh(). Null is accepted and empties the pill.
    disconnect(m_jobsConnection);
    m_exports = exports;
    if (exports)
        m_jobsConnection = connect(exports, &ExportCenter::jobsChanged, this, &ExportStatusPill::refresh);
    refresh();
}

ExportJob *ExportStatusPill::shownJob() const
{
    // isVisibleTo() ignores whether the pill's own ancestors are shown, so the answer holds before
    // the window appears.
    return m_chip->isVisibleTo(this) ? m_chip->job() : nullptr;
}

void ExportStatusPill::refresh()
{
    ExportJob *last = m_exports ? m_exports->lastJob() : nullptr;
    // Reconnecting only when the job changes keeps repeated refreshes from piling up connections
    // to the same job.
    if (last != m_followed) {
        disconnect(m_stateConnection);
        m_followed = last;
        if (last)
            m_stateConnection = connect(last, &ExportJob::stateChanged, this, &ExportStatusPill::refresh);
    }
    const bool show = last && last->state() != ExportJob::State::cancelled;
    m_chip->setJob(show ? last : nullptr);
    m_chip->setVisible(show);
    updateGeometry();
    Q_EMIT shownChanged(); // the chip's words, and so its width, change with the state too
}

QSize ExportStatusPill::sizeHint() const
{
    return shownJob() ? m_chip->sizeHint() : QSize(0, 0);
}

void ExportStatusPill::resizeEvent(QResizeEvent *)
{
    m_chip->setGeometry(rect());
}

} // namespace corvelle
