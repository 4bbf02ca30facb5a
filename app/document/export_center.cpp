/*
 * Runs exports side by side and keeps their jobs in a list for the views. Starting one lists the
 * job first, then hands the scene to a thread that builds the composition and feeds the exporter.
 * That thread does not touch the job: progress and the outcome are posted to the GUI thread, where
 * the job takes them in order. The list owns the jobs, and deleting one cancels its export and
 * waits for the thread.
 */
#include "app/document/export_center.h"

#include "app/document/desktop_services.h"
#include "core/render/composition_builder.h"
#include "core/render/exporter.h"
#include "core/render/render_scene.h"

#include <QCoreApplication>
#include <QPointer>

namespace corvelle {

ExportCenter::ExportCenter(QObject *parent)
    : QObject(parent)
{
}

ExportCenter::~ExportCenter()
{
    // Jobs still running are cancelled and waited for by their own destructors.
    qDeleteAll(m_jobs);
}

ExportJob *ExportCenter::runningJob() const
{
    for (auto it = m_jobs.crbegin(); it != m_jobs.crend(); ++it) {
        if ((*it)->state() == ExportJob::State::running)
            return *it;
    }
    return nullptr;
}

ExportJob *ExportCenter::lastJob() const
{
    return m_jobs.isEmpty() ? nullptr : m_jobs.last();
}

ExportJob *ExportCenter::job(const QUuid &id) const
{
    for (ExportJob *job : m_jobs) {
        if (job->id() == id)
            return job;
    }
    return nullptr;
}

void ExportCenter::appendJob(ExportJob *job)
{
    // The list deletes its jobs in the destructor, so a QObject parent would delete the job a
    // second time.
    job->setParent(nullptr);
    m_jobs.append(job);
    Q_EMIT jobsChanged();
}

ExportJob *ExportCenter::startExport(
    std::shared_ptr<const RenderScene> scene, const QString &bundleFolder, const QString &output)
{
    const Project &project = scene->project;
    auto *job = new ExportJob(project.name, output, project.exportSettings);
    job->setDuration(scene->timeline.outputDuration());
    // Listed before the thread starts, so views already have the job when its first report
    // arrives.
    m_jobs.append(job);
    Q_EMIT jobsChanged();

    const ExportJobSpec spec(project.exportSettings, project.look.canvasAspect, output);
    // Copied at the start: a handler set later applies to later jobs and does not reach this one.
    const std::function<void(ExportJob *)> onFinished = m_onFinished;
    const QPointer<ExportJob> target(job);
    // A plain pointer is enough for the thread, because the job's destructor joins the thread
    // before it lets go of the exporter.
    Exporter *exporter = &job->exporter();
    // Results go back through the application object; `target` is only looked at on the GUI thread.
    const auto post = [target](std::function<void(ExportJob &)> step) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target, step = std::move(step)] {
                if (target)
                    step(*target);
            },
            Qt::QueuedConnection);
    };
    job->setThread(std::thread([scene, bundleFolder, spec, exporter, post, onFinished] {
        bool succeeded = false;
        bool cancelled = false;
        QString failure;
        try {
            // Inside the try, so a frame rate that is refused becomes the job's failure text and
            // not an exception on the thread.
            spec.checkFrameRate();
            const BuiltComposition built =
                CompositionBuilder::build(bundleFolder, scene, spec.renderSize(), int(spec.fps()));
            exporter->exportComposition(built, spec, [post](double fraction) {
                post([fraction](ExportJob &job) { job.reportProgress(fraction); });
            });
            succeeded = true;
        } catch (const ExportError &e) {
            cancelled = e.kind() == ExportError::Kind::cancelled;
            failure = e.message();
        } catch (const Error &e) {
            failure = e.message();
        } catch (const std::exception &e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        post([succeeded, cancelled, failure, onFinished](ExportJob &job) {
            // Cleared before the outcome is set, so listeners to the state change already see that
            // the work is over. The call cannot run before setThread has returned, as both belong
            // to the GUI thread.
            job.m_working = false;
            if (succeeded) {
                job.markDone();
                DesktopServices::current().playSound(QStringLiteral("complete"));
                if (onFinished)
                    onFinished(&job);
            } else if (cancelled) {
                job.markCancelled();
            } else {
                job.markFailed(failure);
            }
            Q_EMIT job.workEnded();
        });
    }));
    return job;
}

} // namespace corvelle
