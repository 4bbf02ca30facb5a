#pragma once

#include "core/model/look.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <thread>

namespace corvelle {

class Exporter;

// One export of a project snapshot. Its outcome and progress are published on the GUI thread; the
// export itself runs on the job's own thread (ExportCenter starts it). A job leaves `running` once:
// done, cancelled or failed with the engine's text; progress reports that arrive after that are
// dropped, so a cancelled or failed job keeps the progress it had and a done one keeps 1.
class ExportJob : public QObject {
    Q_OBJECT
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY stateChanged)
    Q_PROPERTY(QDateTime startedAt READ startedAt NOTIFY startedAtChanged)
    Q_PROPERTY(QDateTime finishedAt READ finishedAt NOTIFY finishedAtChanged)
public:
    enum class State { running, done, cancelled, failed };
    Q_ENUM(State)

    ExportJob(QString name, QString output, ExportSettings settings, QObject *parent = nullptr);
    ~ExportJob() override;

    const QUuid &id() const { return m_id; }
    const QString &name() const { return m_name; }
    const QString &output() const { return m_output; }
    // The output's last path component, the name shown everywhere.
    QString fileName() const;
    const ExportSettings &settings() const { return m_settings; }
    double duration() const { return m_duration; }
    void setDuration(double seconds) { m_duration = seconds; }
    Exporter &exporter() const { return *m_exporter; }

    double progress() const { return m_progress; }
    State state() const { return m_state; }
    // The failure's text when state() is failed; empty otherwise.
    QString failureMessage() const { return m_failure; }
    QDateTime startedAt() const { return m_startedAt; }
    // The harness's sample jobs, which no exporter runs, set their own start.
    void setStartedAt(const QDateTime &at)
    {
        if (at == m_startedAt)
            return;
        m_startedAt = at;
        Q_EMIT startedAtChanged();
    }
    // Invalid until the job is done.
    QDateTime finishedAt() const { return m_finishedAt; }

    // "Videos › <folder>" when the output's folder lies directly in the videos folder, else the
    // folder's own name.
    QString folderLabel() const;
    // The output's size in SI units; empty when it cannot be read.
    QString fileSizeText() const;
    // A byte count as the application writes sizes: SI units, one decimal ("1.5 MB").
    static QString sizeText(qint64 bytes);
    void copyToPasteboard() const;
    void reveal() const;
    // Reveals the file, then opens the upload page when one is configured and parses.
    void revealAndOpenUploadPage() const;

    // Asks the exporter to stop and shows `cancelled` at once.
    void cancel();

    // Applied on the GUI thread by the export centre.
    void reportProgress(double fraction);
    void markDone();
    void markCancelled();
    void markFailed(const QString &message);

    // Whether the export thread is still at work (a cancelled job's thread ends a little later).
    bool isWorking() const;
    void setThread(std::thread thread);

Q_SIGNALS:
    void progressChanged();
    void stateChanged();
    void startedAtChanged();
    void finishedAtChanged();
    // The export thread has ended, whatever the outcome.
    void workEnded();

private:
    friend class ExportCenter;
    void setState(State state, const QString &failure = {});

    QUuid m_id = QUuid::createUuid();
    QString m_name;
    QString m_output;
    ExportSettings m_settings;
    double m_duration = 0;
    std::shared_ptr<Exporter> m_exporter;
    double m_progress = 0;
    State m_state = State::running;
    QString m_failure;
    QDateTime m_startedAt = QDateTime::currentDateTime();
    QDateTime m_finishedAt;
    std::thread m_thread;
    bool m_working = false;
};

// The running card's one-line description: "Demo.mp4 · 1080p · 60 fps", "Demo.gif · GIF".
QString exportSummaryText(const ExportJob &job);
// The remaining-time estimate of a running job at `now`.
QString exportETAText(const ExportJob &job, const QDateTime &now = QDateTime::currentDateTime());
// Whole seconds (halves away from zero) as "m:ss".
QString durationText(double seconds);

} // namespace corvelle
