/*
 * Holds the state of one export and makes the texts that describe it. The job starts as running;
 * reports move the progress, and cancel or one of the mark methods sets the outcome, with setState
 * announcing real changes only. The desktop actions pass the output path on to the current
 * DesktopServices. The free functions at the end turn a job or a duration into display text and
 * change nothing.
 */
#include "app/document/export_job.h"

#include "app/document/desktop_services.h"
#include "core/model/enum_strings.h"
#include "core/render/exporter.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QUrl>

#include <cmath>

namespace corvelle {

ExportJob::ExportJob(QString name, QString output, ExportSettings settings, QObject *parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_output(std::move(output))
    , m_settings(settings)
    , m_exporter(std::make_shared<Exporter>())
{
}

// Cancelling comes before the join; without it the GUI thread would wait for the whole export. A
// sample job has no thread and skips both.
ExportJob::~ExportJob()
{
    if (m_thread.joinable()) {
        m_exporter->cancel();
        m_thread.join();
    }
}

QString ExportJob::fileName() const
{
    return QFileInfo(m_output).fileName();
}

QString ExportJob::folderLabel() const
{
    const QFileInfo file(m_output);
    const QDir folder = file.absoluteDir();
    const QString name = folder.dirName();
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    QDir parent = folder;
    // The parent folder is compared, not the folder itself: a file in Videos/Demos gives the
    // prefix and "Demos", while one directly in Videos gives the plain folder name.
    if (!movies.isEmpty() && parent.cdUp()
        && QDir::cleanPath(parent.absolutePath()) == QDir::cleanPath(QDir(movies).absolutePath()))
        return QStringLiteral("Videos \u203A ") + name;
    return name;
}

QString ExportJob::fileSizeText() const
{
    const QFileInfo file(m_output);
    if (!file.exists() || !file.isFile())
        return {};
    return sizeText(file.size());
}

QString ExportJob::sizeText(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

void ExportJob::copyToPasteboard() const
{
    DesktopServices::current().copyFile(m_output);
}

void ExportJob::reveal() const
{
    DesktopServices::current().reveal(m_output);
}

void ExportJob::revealAndOpenUploadPage() const
{
    DesktopServices &services = DesktopServices::current();
    services.reveal(m_output);
    const QUrl page(DesktopServices::uploadPageAddress(), QUrl::StrictMode);
    if (page.isValid() && !page.scheme().isEmpty() && !page.host().isEmpty())
        services.openUrl(page);
}

void ExportJob::cancel()
{
    if (m_state != State::running)
        return;
    // The thread stops a little later and reports its own cancellation; markCancelled then finds
    // the state already set and emits nothing.
    m_exporter->cancel();
    setState(State::cancelled);
}

void ExportJob::reportProgress(double fraction)
{
    // Drops late reports, values that are not finite and repeats. The range is not checked, so the
    // exporter has to supply fractions from 0 to 1.
    if (m_state != State::running || !std::isfinite(fraction) || fraction == m_progress)
        return;
    m_progress = fraction;
    Q_EMIT progressChanged();
}

void ExportJob::markDone()
{
    if (m_progress != 1.0) {
        m_progress = 1.0;
        Q_EMIT progressChanged();
    }
    // The time is set before the state, so whoever reacts to done can already read finishedAt.
    m_finishedAt = QDateTime::currentDateTime();
    Q_EMIT finishedAtChanged();
    setState(State::done);
}

void ExportJob::markCancelled()
{
    setState(State::cancelled);
}

void ExportJob::markFailed(const QString &message)
{
    setState(State::failed, message);
}

void ExportJob::setState(State state, const QString &failure)
{
    // Compares the text as well, so a second failure with another message is still announced. The
    // default empty text clears an old message.
    if (state == m_state && failure == m_failure)
        return;
    m_state = state;
    m_failure = failure;
    Q_EMIT stateChanged();
}

bool ExportJob::isWorking() const
{
    return m_working;
}

void ExportJob::setThread(std::thread thread)
{
    m_thread = std::move(thread);
    m_working = true;
}

QString exportSummaryText(const ExportJob &job)
{
    const ExportSettings &settings = job.settings();
    if (settings.format == ExportFormat::gif)
        return job.fileName() + QStringLiteral(" \u00B7 GIF");
    return job.fileName() + QStringLiteral(" \u00B7 ") + rawValue(settings.resolution) + QStringLiteral(" \u00B7 ")
        + QString::number(settings.fps) + QStringLiteral(" fps");
}

QString exportETAText(const ExportJob &job, const QDateTime &now)
{
    const double elapsed = double(job.startedAt().msecsTo(now)) / 1000.0;
    const double p = job.progress();
    // Written as negated comparisons so that a NaN also ends up here.
    if (!(p > 0.04) || !(elapsed > 1.0))
        return QStringLiteral("Starting\u2026");
    // Assumes a constant pace: 50 s for a quarter gives 50 / 0.25 * 0.75 = 150 s, shown as 2
    // minutes because the division by 60 drops the rest.
    const double remainingSeconds = elapsed / p * (1 - p);
    const long long remaining = remainingSeconds > 0 ? (long long)(remainingSeconds) : 0;
    if (remaining < 5)
        return QStringLiteral("Almost done");
    if (remaining < 90)
        return QStringLiteral("About %1 seconds left").arg(remaining);
    return QStringLiteral("About %1 minutes left").arg(remaining / 60);
}

QString durationText(double seconds)
{
    // Rounding has no defined result for NaN or infinity, so they become 0 first. 59.5 rounds to
    // 60 and shows "1:00"; a negative value shows "0:00".
    if (!std::isfinite(seconds))
        seconds = 0;
    const long long whole = std::llround(seconds);
    const long long shown = std::max(whole, 0LL);
    return QString::asprintf("%lld:%02lld", shown / 60, shown % 60);
}

} // namespace corvelle
