#pragma once

#include "app/document/export_job.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace corvelle {

class RenderScene;

// The export queue of the application run: every job started, oldest first, never removed. Each job
// exports the scene it was given when it started (scenes are immutable, so later edits of the document
// cannot reach it) on its own thread; jobs run side by side. GUI thread only.
class ExportCenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<ExportJob *> jobs READ jobs NOTIFY jobsChanged)
public:
    explicit ExportCenter(QObject *parent = nullptr);
    ~ExportCenter() override;

    const QList<ExportJob *> &jobs() const { return m_jobs; }
    // The newest job still running, or null.
    ExportJob *runningJob() const;
    // The newest job, or null.
    ExportJob *lastJob() const;
    // The first job with that id, or null.
    ExportJob *job(const QUuid &id) const;

    // Called once for each job that ends successfully, after its sound.
    void setOnFinished(std::function<void(ExportJob *)> onFinished) { m_onFinished = std::move(onFinished); }

    // Exports an open document as it is now: anything with scene() and bundle().
    template <class Document> ExportJob *startExport(Document *document, const QString &output)
    {
        return startExport(document->scene(), document->bundle().url, output);
    }
    // Creates, appends and starts a job for the scene; it never throws: failures become the job's state.
    ExportJob *startExport(std::shared_ptr<const RenderScene> scene, const QString &bundleFolder, const QString &output);

    // Places a job made elsewhere (the screenshot harness) in the list.
    void appendJob(ExportJob *job);

Q_SIGNALS:
    void jobsChanged();

private:
    QList<ExportJob *> m_jobs;
    std::function<void(ExportJob *)> m_onFinished;
};

} // namespace corvelle
