#pragma once

#include <QAbstractButton>
#include <QPointer>

namespace corvelle {

class ExportJob;
class ProduceUI;

// The top bar's capsule for one export job: "Exporting 42%" with a small bar, "Exported" with a
// check, "Export failed" with a warning or "Export cancelled". A click reopens the export card on the
// job. Follows the job's progress and state.
class ExportChip : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double chipHeight = 26;
    static constexpr double barWidth = 60;

    explicit ExportChip(ProduceUI *ui, QWidget *parent = nullptr);

    void setJob(ExportJob *job);
    ExportJob *job() const { return m_job; }
    // The words the chip shows for its job's state.
    QString labelText() const;
    // Where the progress bar's track sits (running jobs only; empty otherwise).
    QRectF barRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ProduceUI *m_ui;
    QPointer<ExportJob> m_job;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace corvelle
