#pragma once

#include "app/document/export_job.h"

#include <QPointer>
#include <QWidget>

namespace corvelle {

class ExportCenter;
class ExportChip;
class ProduceUI;

// The top bar's export status: the chip of the export centre's last job while that job is running,
// done or failed; nothing when there is no job or the last one was cancelled (an earlier running job
// does not count). Follows the job list and the last job's own state, so a cancel hides it at once.
class ExportStatusPill : public QWidget
{
    Q_OBJECT

public:
    ExportStatusPill(ProduceUI *ui, QWidget *parent = nullptr);

    void setExportCenter(ExportCenter *exports);
    // The job the chip shows, or null while the pill is empty.
    ExportJob *shownJob() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void shownChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    QPointer<ExportCenter> m_exports;
    QPointer<ExportJob> m_followed;
    ExportChip *m_chip;
    QMetaObject::Connection m_jobsConnection;
    QMetaObject::Connection m_stateConnection;
};

} // namespace corvelle
