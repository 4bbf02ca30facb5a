#pragma once

#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace corvelle {

class ExportCenter;
class ExportJob;
class ExportThumb;
class ProduceUI;
class ProjectDocument;
class StyledButton;

// The modal export card over the main window's content: a dimmed backdrop that swallows every
// click, and centred on it a 380 × 420 card showing one job as it runs, when it is done, or why it
// failed (a cancelled job shows the empty card). It fills its parent and is shown while the editor
// state has the card open on a job of the centre; it fades in and out. The card follows the job, so
// a running card turns into the done or failed card in place.
class ExportCard : public QWidget {
    Q_OBJECT
public:
    static constexpr QSizeF cardSize { 380, 420 };

    ExportCard(ProduceUI *ui, ExportCenter *exports, QWidget *parent = nullptr);

    // The open document, whose still the running and done cards show.
    void setDocument(ProjectDocument *document);
    // "Try again": the application's export action (saves and exports the open document anew).
    void setExportAction(std::function<void()> action) { m_exportAction = std::move(action); }

    // The job shown, or null.
    ExportJob *job() const { return m_job; }
    // The card's rectangle in this widget.
    QRectF cardRect() const;
    // The texts the card draws, top to bottom.
    QStringList texts() const;
    StyledButton *button(const QString &title) const;

    // "Something went wrong at 0:30 while encoding. …" for a failed job.
    static QString failureExplanation(const ExportJob &job);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Shown { none, running, done, failed, cancelled };
    void refresh();
    void follow(ExportJob *job);
    void place();
    Shown shown() const;
    void copyFailureIfShown();

    ProduceUI *m_ui;
    ExportCenter *m_exports;
    QPointer<ProjectDocument> m_document;
    QPointer<ExportJob> m_job;
    QMetaObject::Connection m_progressConnection;
    QMetaObject::Connection m_stateConnection;
    std::function<void()> m_exportAction;
    ExportThumb *m_thumb;
    QList<StyledButton *> m_buttons;
    bool m_open = false;
    bool m_failureCopied = false;
    // Where the painted parts sit, in card coordinates, for the state shown.
    double m_barTop = 0;
    double m_textTop = 0;
};

} // namespace corvelle
