// The speech and audio jobs of ProjectDocument: transcription, filler-word cuts, voice detection per
// clip and the voice-isolation pass. Work runs on the global thread pool; results come back to the GUI
// thread through queued calls that check the document still exists.
#include "app/document/document_jobs.h"

#include "core/automation/cancelled_error.h"
#include "core/automation/filler_words.h"
#include "core/automation/on_device_transcriber.h"
#include "core/automation/voice_isolation.h"
#include "core/storage/clip_library.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QThreadPool>

namespace corvelle {

namespace {

// Used for the availability checks and for the transcription itself, so the language that was
// asked about is the one that runs.
const QString transcriptLocale = QStringLiteral("en-US");

// Bundles with a voice-isolation pass running, process-wide: one pass at a time writes mic.clean.m4a.
QSet<QString> &isolatingBundles()
{
    // Has no lock: a bundle is taken out in a queued GUI-thread call, so it must be looked up and
    // put in on that thread too.
    static QSet<QString> bundles;
    return bundles;
}

QList<ProjectDocument *> &openDocuments()
{
    static QList<ProjectDocument *> documents;
    return documents;
}

// Posts to the application object, not to a document, so the call is still delivered after the
// document has gone. The function has to test its own QPointer when it runs; a test on the worker
// could be out of date by then.
template <typename Function> void onGuiThread(Function function)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(function), Qt::QueuedConnection);
}

} // namespace

void DocumentRegistry::add(ProjectDocument *document)
{
    openDocuments().append(document);
}

void DocumentRegistry::remove(ProjectDocument *document)
{
    openDocuments().removeAll(document);
}

QList<ProjectDocument *> DocumentRegistry::documents(const ProjectBundle &bundle)
{
    QList<ProjectDocument *> result;
    for (ProjectDocument *document : openDocuments()) {
        if (document->bundle() == bundle)
            result.append(document);
    }
    return result;
}

std::optional<QString> voiceSourceFile(const ProjectBundle &bundle, const Clip &clip)
{
    if (!clip.micFile)
        return std::nullopt;
    // An empty directory marks a clip at the bundle root, the one place the cleaned track belongs
    // to. It is preferred before the recorded file is looked for, so it is returned even when the
    // recording is missing.
    if (ClipFiles::directory(clip).isEmpty() && bundle.exists(BundleFile::micClean))
        return BundleFile::micClean;
    if (bundle.exists(*clip.micFile))
        return *clip.micFile;
    return std::nullopt;
}

std::optional<QString> transcriptSourceFile(const ProjectBundle &bundle, const Project &project)
{
    const std::optional<Clip> main = project.mainClip();
    if (!main || !main->micFile || !bundle.exists(*main->micFile))
        return std::nullopt;
    return *main->micFile;
}

// Transcription.

void ProjectDocument::ensureTranscript()
{
    // Captions and filler-word removal are what ask for a transcript here, so with both off no job
    // starts.
    if (!m_project.edits.captions.enabled && !m_project.edits.fillerWords.enabled)
        return;
    const std::optional<QString> micFile = transcriptSourceFile(m_bundle, m_project);
    if (!micFile)
        return;
    // The source is the bundle-relative microphone file, so a transcript of another clip (after a
    // reorder, or a staged clip sharing the bare name "mic.m4a") is never taken for this one.
    if (m_transcript && m_transcript->formatVersion >= 2
        && (!m_transcript->source || *m_transcript->source == *micFile)) {
        // An empty word list is a valid result: it shows as no speech and does not cause another
        // run.
        setSpeechState(m_transcript->words.isEmpty() ? SpeechState::noSpeech() : SpeechState::ready());
        reapplyFillerCuts();
        return;
    }
    if (m_speechState.kind == SpeechState::Kind::working)
        return;
    startTranscription(*micFile);
}

// Runs the transcription on a pool thread with copies of what it needs; the document is touched
// again in transcriptionFinished or transcriptionFailed, on the GUI thread.
void ProjectDocument::startTranscription(const QString &micFile)
{
    const std::optional<QString> path = m_bundle.file(micFile);
    if (!path)
        return;
    setSpeechState(SpeechState::working());
    // The old job must be told to stop before its token is replaced, since afterwards nothing here
    // could reach it.
    m_jobs->transcription.cancel();
    m_jobs->transcription = CancelToken();
    // Cancelling cannot take back a result that is already queued; the number can. If job 1 has
    // posted its result when job 2 starts, 1 no longer equals transcriptionJob and the result is
    // dropped.
    const quint64 job = ++m_jobs->transcriptionJob;
    const CancelToken cancel = m_jobs->transcription;
    const ProjectBundle bundle = m_bundle;
    QPointer<ProjectDocument> self(this);
    QThreadPool::globalInstance()->start([self, job, cancel, bundle, micFile, path = *path] {
        const auto fail = [&](const SpeechState &state) {
            onGuiThread([self, job, state] {
                if (self)
                    self->transcriptionFailed(job, state);
            });
        };
        SpeechAvailability availability = OnDeviceTranscriber::availability(transcriptLocale);
        if (availability == SpeechAvailability::notDetermined) {
            // If the answer is still open after asking, it counts as denied, so the document gets
            // a final state and does not stay at working.
            OnDeviceTranscriber::requestPermission();
            availability = OnDeviceTranscriber::availability(transcriptLocale);
            if (availability == SpeechAvailability::notDetermined)
                availability = SpeechAvailability::denied;
        }
        if (availability == SpeechAvailability::denied)
            return fail(SpeechState::denied());
        if (availability == SpeechAvailability::dictationOff)
            return fail(SpeechState::needsDictation());
        try {
            Transcript transcript = OnDeviceTranscriber::transcribe(path, transcriptLocale, cancel);
            transcript.source = micFile;
            // Checked before the write, so a job cancelled while it was finishing does not put its
            // transcript in the bundle.
            if (cancel.isCancelled())
                return;
            try {
                bundle.writeTranscript(transcript);
            } catch (const Error &) {
                // Still used; it is made again at the next opening.
            }
            onGuiThread([self, job, micFile, transcript] {
                if (self)
                    self->transcriptionFinished(job, micFile, transcript);
            });
        } catch (const CancelledError &) {
        } catch (const TranscribeError &error) {
            fail(error.kind() == TranscribeError::Kind::dictationOff ? SpeechState::needsDictation()
                                                                     : SpeechState::failed(error.message()));
        } catch (const Error &error) {
            fail(SpeechState::failed(error.message()));
        } catch (const std::exception &error) {
            // The last net for the pool task: whatever standard exception arrives becomes a failed
            // state, where otherwise the document would stay at working.
            fail(SpeechState::failed(QString::fromUtf8(error.what())));
        }
    });
}

void ProjectDocument::transcriptionFinished(quint64 job, const QString &, const Transcript &transcript)
{
    if (job != m_jobs->transcriptionJob)
        return;
    // Set before the rest, because reapplyFillerCuts reads m_transcript to work out the cuts that
    // were waiting for it.
    m_transcript = transcript;
    Q_EMIT transcriptChanged(m_transcript);
    setSpeechState(transcript.words.isEmpty() ? SpeechState::noSpeech() : SpeechState::ready());
    setProject(m_project);
    reapplyFillerCuts();
}

void ProjectDocument::transcriptionFailed(quint64 job, const SpeechState &state)
{
    if (job != m_jobs->transcriptionJob)
        return;
    setSpeechState(state);
}

// Filler words.

namespace {

// Both fillerEdit and the comparison in reapplyFillerCuts get their ranges here. With different
// constants in the two places the ranges would not match the applied cuts, and the edit would be
// repeated.
QList<TimeRange> fillerRanges(const Transcript &transcript, const FillerWordSettings &settings)
{
    return FillerWords::ranges(transcript.words, settings.alsoCut, 0.03, 0.08);
}

} // namespace

// Changes the filler settings and brings the cuts in line within one mutate call, so settings,
// cuts and appliedCuts change together.
void ProjectDocument::fillerEdit(const std::function<void(FillerWordSettings &)> &settings)
{
    const std::optional<Transcript> transcript = m_transcript;
    mutate(std::nullopt, [&](Project &p) {
        FillerWordSettings &fillers = p.edits.fillerWords;
        settings(fillers);
        // Without a transcript just the setting is stored; the cuts follow when
        // transcriptionFinished calls reapplyFillerCuts.
        if (!transcript && fillers.enabled)
            return;
        // Switched off, the new list is empty, so reconcile is given the cuts applied earlier and
        // nothing to put in their place. This path needs no transcript.
        const QList<TimeRange> fresh = fillers.enabled ? fillerRanges(*transcript, fillers) : QList<TimeRange> {};
        // Needs the previous appliedCuts to tell filler cuts from the others, so it must come
        // before the next line overwrites them.
        p.edits.cuts = FillerWords::reconcile(p.edits.cuts, fillers.appliedCuts, fresh);
        fillers.appliedCuts = fresh;
    });
}

// The edit comes first because ensureTranscript looks at the new setting: switching on without a
// transcript stores the flag, then starts the job that will supply the cuts.
void ProjectDocument::setFillerWordRemoval(bool on)
{
    fillerEdit([on](FillerWordSettings &settings) { settings.enabled = on; });
    ensureTranscript();
}

void ProjectDocument::toggleFillerAlsoCut(const QString &word)
{
    fillerEdit([&word](FillerWordSettings &settings) {
        if (settings.alsoCut.contains(word))
            settings.alsoCut.removeAll(word);
        else
            settings.alsoCut.append(word);
    });
    ensureTranscript();
}

// Nothing means there is no transcript yet, which differs from a count of 0.
std::optional<int> ProjectDocument::fillerWordCount() const
{
    if (!m_transcript)
        return std::nullopt;
    return FillerWords::count(m_transcript->words, m_project.edits.fillerWords.alsoCut);
}

// Calls itself in a round through ensureTranscript. The round ends because fillerEdit stores the
// fresh ranges as appliedCuts, so the next pass finds them equal and returns.
void ProjectDocument::reapplyFillerCuts()
{
    const FillerWordSettings &fillers = m_project.edits.fillerWords;
    if (!fillers.enabled || !m_transcript)
        return;
    if (fillerRanges(*m_transcript, fillers) == fillers.appliedCuts)
        return;
    fillerEdit([](FillerWordSettings &) {});
    ensureTranscript();
}

// Voice ranges.

void ProjectDocument::detectVoiceRanges()
{
    for (const Clip &clip : m_project.clips) {
        // Ranges that are present but empty count as done; a clip is analysed again just when it
        // has no value at all.
        if (clip.voiceRanges || !clip.micFile || m_jobs->detecting.contains(clip.id))
            continue;
        const std::optional<QString> name = voiceSourceFile(m_bundle, clip);
        const std::optional<QString> path = name ? m_bundle.file(*name) : std::nullopt;
        if (!path)
            continue;
        // Marked before the task starts, so another call while it runs does not queue the same
        // clip twice. The mark is removed on the GUI thread whatever the outcome, or the clip
        // could not be tried again.
        m_jobs->detecting.insert(clip.id);
        QPointer<ProjectDocument> self(this);
        // Token, function and id are copied for the worker, which must not read the document from
        // its own thread.
        const CancelToken cancel = m_jobs->detection;
        const auto detect = m_options.detectVoice;
        const QUuid id = clip.id;
        QThreadPool::globalInstance()->start([self, cancel, detect, id, path = *path] {
            const VoiceDetection detection = detect(path, cancel);
            onGuiThread([self, id, detection] {
                if (!self)
                    return;
                self->m_jobs->detecting.remove(id);
                // A read that failed or was cancelled leaves the ranges absent, so a later open tries again.
                if (detection.status == VoiceDetection::Status::found
                    || detection.status == VoiceDetection::Status::noAudio)
                    self->storeVoiceRanges(id, detection.ranges);
            });
        });
    }
}

void ProjectDocument::storeVoiceRanges(const QUuid &clip, const QList<TimeRange> &ranges)
{
    const auto store = [&](Project &project) {
        for (Clip &candidate : project.clips) {
            // Matched by id, as the clip may have moved or been removed while detection ran; a
            // snapshot without it stays as it is.
            if (candidate.id == clip)
                candidate.voiceRanges = ranges;
        }
    };
    // Every snapshot takes the ranges, so no undo or redo brings back a recording without them.
    for (Project &snapshot : m_undoStack)
        store(snapshot);
    for (Project &snapshot : m_redoStack)
        store(snapshot);
    Project current = m_project;
    store(current);
    setProject(current);
}

// Noise reduction.

void ProjectDocument::setNoiseReduction(bool on)
{
    const std::optional<Clip> main = m_project.mainClip();
    // A pass is needed just for switching on, with no cleaned track yet and a recording to make it
    // from. Otherwise the setting changes at once.
    const bool needsPass = on && !m_bundle.exists(BundleFile::micClean) && main && main->micFile
        && m_bundle.exists(*main->micFile);
    if (!needsPass) {
        applyNoiseReduction(on);
        return;
    }
    setNoiseReductionBusy(true);
    // Looked up after the busy flag is set, so a second document of the same bundle shows busy too
    // until isolationFinished reaches it.
    if (isolatingBundles().contains(m_bundle.url))
        return; // the running pass finishes for this bundle's open documents
    std::optional<QString> input = m_bundle.file(*main->micFile);
    QString output;
    // A failure to get the output path is turned into a missing input, so both cases leave through
    // the same check below, with busy cleared and no pass started.
    try {
        output = m_bundle.writableFile(BundleFile::micClean);
    } catch (const Error &) {
        input.reset();
    }
    if (!input) {
        setNoiseReductionBusy(false);
        return;
    }
    // Entered once input and output are known; an early return after this point would leave the
    // bundle marked and block later passes.
    isolatingBundles().insert(m_bundle.url);
    auto isolate = m_options.isolateVoice;
    if (!isolate)
        isolate = [](const QString &from, const QString &to) { VoiceIsolation::process(from, to); };
    const ProjectBundle bundle = m_bundle;
    // Runs on when the document closes: the file is still worth having. Its result goes to whichever
    // documents of the bundle are open then, never to a closed one, so no older project.json is written.
    QThreadPool::globalInstance()->start([isolate, bundle, from = *input, to = output] {
        bool succeeded = true;
        // Everything is caught because the queued call below must follow in any case: it frees the
        // bundle and clears the busy flag.
        try {
            isolate(from, to);
        } catch (...) {
            succeeded = false;
        }
        onGuiThread([bundle, succeeded] {
            // Freed before the documents are told, so one of them could start a new pass from its
            // handler.
            isolatingBundles().remove(bundle.url);
            for (ProjectDocument *document : DocumentRegistry::documents(bundle))
                document->isolationFinished(succeeded);
        });
    });
}

void ProjectDocument::isolationFinished(bool succeeded)
{
    // Cleared on failure as well; the setting then stays as it was before the request.
    setNoiseReductionBusy(false);
    if (succeeded)
        enableNoiseReduction();
}

} // namespace corvelle
