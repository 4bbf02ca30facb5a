#pragma once

#include "app/document/project_document.h"
#include "core/model/cancel_token.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvelle {

// The background work a document has running: one transcription at a time (a newer job makes an older
// result drop) and voice detection per clip. Both stop when the document goes.
struct ProjectDocument::Jobs {
    CancelToken transcription;
    quint64 transcriptionJob = 0;
    CancelToken detection;
    QSet<QUuid> detecting;

    void cancelAll() const
    {
        transcription.cancel();
        detection.cancel();
    }
};

// The open documents of the process, so work that outlives a document (the voice-isolation pass) reaches
// whichever document of its bundle is open when it ends. GUI thread only.
namespace DocumentRegistry {
void add(ProjectDocument *document);
void remove(ProjectDocument *document);
QList<ProjectDocument *> documents(const ProjectBundle &bundle);
} // namespace DocumentRegistry

// The bundle-relative file voice detection analyses for a clip: its microphone file, or the cleaned track
// for a clip at the bundle root when that exists; nothing when the file is not in the bundle.
std::optional<QString> voiceSourceFile(const ProjectBundle &bundle, const Clip &clip);

// The main clip's microphone file as recorded (never the cleaned one), bundle-relative, when it exists.
std::optional<QString> transcriptSourceFile(const ProjectBundle &bundle, const Project &project);

} // namespace corvelle
