/*
 * Exercises the document's background work: transcription, voice detection and noise reduction.
 * Scripted speech backends and injected functions replace the slow parts, except in the first
 * test, which recognises synthesised speech. Jobs start when a document is opened or a setting is
 * changed, and their results arrive while the event loop runs, so tests wait for a condition
 * before checking. Counters shared with the workers show how often a job ran, and blocking workers
 * hold a job open while the test edits or closes the document.
 */
#include "document_fixture.h"

#include "core/automation/on_device_transcriber.h"

#include "support/audio_fixtures.h"
#include "support/storage_fixtures.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace corvelle;
using namespace corvelle::test;

namespace {

class ScriptedRecognizer : public SpeechRecognizer {
public:
    ScriptedRecognizer(QList<TranscriptWord> words, std::shared_ptr<std::atomic<int>> calls)
        : m_words(std::move(words))
        , m_calls(std::move(calls))
    {
    }
    bool supportsOnDeviceRecognition() const override { return true; }
    bool isAvailable() const override { return true; }
    QList<TranscriptWord> recognize(const QString &, const CancelToken &) override
    {
        // Atomic, because recognition runs away from the test's thread while the test reads the
        // count.
        ++*m_calls;
        return m_words;
    }

private:
    QList<TranscriptWord> m_words;
    std::shared_ptr<std::atomic<int>> m_calls;
};

struct ScriptedSpeech {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    SpeechBackend backend(QList<TranscriptWord> words, SpeechAuthorization authorization = SpeechAuthorization::authorized)
    {
        SpeechBackend backend;
        // Captures the words and the shared counter by value, so a job can still use them after
        // the ScriptedSpeech object is gone.
        backend.makeRecognizer = [words, calls = calls](const QString &) {
            return std::make_unique<ScriptedRecognizer>(words, calls);
        };
        backend.authorizationStatus = [authorization] { return authorization; };
        // Asking gives the same answer as the status, so an undecided authorization stays
        // undecided after the request.
        backend.requestAuthorization = [authorization] { return authorization; };
        return backend;
    }
};

// A bundle whose one clip has a silent 4 s microphone file, so the transcriber infers no sounds.
struct SpeechBundle : BundleFixture {
    explicit SpeechBundle(const std::function<void(Project &)> &adjust = {})
        : BundleFixture(10, [&adjust](Project &p) {
            // The file name is set before the caller's adjustment runs, so a test can replace it.
            p.clips[0].micFile = QStringLiteral("mic.wav");
            if (adjust)
                adjust(p);
        })
    {
        toneAndSilence(file(QStringLiteral("mic.wav")), { Stretch { 4, 0 } });
    }
};

const QList<TranscriptWord> umWords { TranscriptWord(QStringLiteral("hello"), 0.2, 0.5, false),
    TranscriptWord(QStringLiteral("um"), 1.0, 0.3, false), TranscriptWord(QStringLiteral("world"), 1.5, 0.5, false) };

// Idle counts as unsettled as well as working. Otherwise a wait begun before the job starts would
// end at once.
bool settled(const ProjectDocument &document)
{
    return document.speechState().kind != SpeechState::Kind::working && document.speechState().kind != SpeechState::Kind::idle;
}

} // namespace

TEST(DocumentJobs, TranscribesSpokenWordsOnThisComputer)
{
    BundleFixture fixture(10, [](Project &p) {
        p.clips[0].micFile = QStringLiteral("mic.wav");
        p.edits.captions.enabled = true;
    });
    ASSERT_TRUE(speak(QStringLiteral("Hello world, this is a short test of the transcription."),
        fixture.file(QStringLiteral("mic.wav"))));
    ProjectDocument document(fixture.bundle);
    // Captions are already on in the saved project, so opening it starts the job without a further
    // call.
    EXPECT_EQ(document.speechState(), SpeechState::working());
    ASSERT_TRUE(waitUntil([&] { return settled(document); }, 120000));
    EXPECT_EQ(document.speechState(), SpeechState::ready());
    ASSERT_TRUE(document.transcript());
    EXPECT_FALSE(document.transcript()->words.isEmpty());
    // The transcript is also written to the bundle with the file it was made from, which decides
    // later whether it can be reused.
    const std::optional<Transcript> stored = fixture.bundle.readTranscript();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->formatVersion, 2);
    EXPECT_EQ(stored->source, QStringLiteral("mic.wav"));
}

TEST(DocumentJobs, FillerCutsComeAndGoWithTheSettingAndLeaveTheUsersCuts)
{
    ScriptedSpeech speech;
    ScopedSpeechBackend scoped(speech.backend(umWords));
    SpeechBundle fixture;
    ProjectDocument document(fixture.bundle);
    document.addCut(5, 6);
    document.setFillerWordRemoval(true); // no transcript yet: only the setting
    EXPECT_EQ(document.undoCount(), 2);
    ASSERT_TRUE(waitUntil([&] { return settled(document); }));
    EXPECT_EQ(document.speechState(), SpeechState::ready());
    // The user's cut and the setting are the first two steps. The filler cuts follow when the
    // transcript arrives, so they can be undone without turning the setting off.
    EXPECT_EQ(document.undoCount(), 3); // the filler cuts, a step of their own
    const QList<TimeRange> cuts = document.project().edits.cuts;
    ASSERT_EQ(cuts.size(), 2);
    // "um" lasts from 1.0 to 1.3, and the cut reaches 0.03 s past it on both sides, 0.97 to 1.33.
    // That stays clear of "hello", which ends at 0.7, and "world", which starts at 1.5.
    EXPECT_NEAR(cuts[0].start, 0.97, 1e-9);
    EXPECT_NEAR(cuts[0].end, 1.33, 1e-9);
    EXPECT_EQ(document.fillerWordCount(), 1);

    document.setFillerWordRemoval(false);
    // Turning the setting off removes the cuts it had applied and keeps the user's cut from 5 to
    // 6.
    ASSERT_EQ(document.project().edits.cuts.size(), 1);
    EXPECT_EQ(document.project().edits.cuts[0].start, 5);
    EXPECT_TRUE(document.project().edits.fillerWords.appliedCuts.isEmpty());
    EXPECT_EQ(*speech.calls, 1);

    document.toggleFillerAlsoCut(QStringLiteral("like"));
    document.toggleFillerAlsoCut(QStringLiteral("like"));
    EXPECT_TRUE(document.project().edits.fillerWords.alsoCut.isEmpty());
}

TEST(DocumentJobs, MakesTheTranscriptAgainOnlyWhenItIsOldOrOfAnotherFile)
{
    struct Case {
        const char *name;
        qint64 formatVersion;
        std::optional<QString> source;
        int jobs;
    };
    // A transcript without a source is accepted as it is. An older format or a different source
    // makes a new job necessary.
    const QList<Case> cases {
        { "current", 2, QStringLiteral("mic.wav"), 0 },
        { "no source", 2, std::nullopt, 0 },
        { "format 1", 1, QStringLiteral("mic.wav"), 1 },
        { "another file", 2, QStringLiteral("other.m4a"), 1 },
        // A bare name of a staged clip's file is not this clip's transcript.
        { "bare name of a staged clip", 2, QStringLiteral("mic.m4a"), 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSpeech speech;
        ScopedSpeechBackend scoped(speech.backend(umWords));
        // The setup depends on the case's name, so renaming that case would silently turn it into
        // an ordinary one.
        const bool staged = QByteArray(c.name).startsWith("bare");
        SpeechBundle fixture([staged](Project &p) {
            p.edits.captions.enabled = true;
            // The staged file lives in a folder named after the clip's id, and the transcript has
            // to match that whole relative path. The bare "mic.m4a" therefore doesn't count.
            if (staged)
                p.clips[0].micFile = QStringLiteral("clips/%1/mic.m4a").arg(p.clips[0].id.toString(QUuid::WithoutBraces).toUpper());
        });
        if (staged)
            QDir().mkpath(QFileInfo(fixture.file(fixture.project.clips[0].micFile.value())).path());
        if (staged)
            toneAndSilence(fixture.file(fixture.project.clips[0].micFile.value()), { Stretch { 4, 0 } });
        // One word here against three from the recognizer, so the word count below tells which
        // transcript the document holds.
        Transcript old({ TranscriptWord(QStringLiteral("before"), 0, 0.5, false) }, QStringLiteral("en-US"), c.source);
        old.formatVersion = c.formatVersion;
        fixture.bundle.writeTranscript(old);

        ProjectDocument document(fixture.bundle);
        ASSERT_TRUE(waitUntil([&] { return settled(document); }));
        // Gives an unwanted extra job time to start before the calls are counted.
        spin(50);
        EXPECT_EQ(*speech.calls, c.jobs);
        EXPECT_EQ(document.transcript()->words.size(), c.jobs ? 3 : 1);
        if (c.jobs) {
            EXPECT_EQ(fixture.bundle.readTranscript()->source, document.project().clips[0].micFile);
        }
    }
}

TEST(DocumentJobs, RepeatedRequestsStartOneJobAndUnavailableSpeechSaysWhy)
{
    {
        ScriptedSpeech speech;
        ScopedSpeechBackend scoped(speech.backend({}));
        SpeechBundle fixture;
        ProjectDocument document(fixture.bundle);
        document.editEdits(std::nullopt, [](Edits &e) { e.captions.enabled = true; });
        // Whichever of these requests starts the job, the others must find it running and not
        // start another.
        document.ensureTranscript();
        document.ensureTranscript();
        ASSERT_TRUE(waitUntil([&] { return settled(document); }));
        EXPECT_EQ(*speech.calls, 1);
        // A recognizer that finishes without words gives its own state, so silence isn't reported
        // as a ready transcript.
        EXPECT_EQ(document.speechState(), SpeechState::noSpeech());
    }
    struct Case {
        const char *name;
        SpeechBackend backend;
        SpeechState state;
    };
    ScriptedSpeech speech;
    SpeechBackend noModel;
    // A null recognizer means that no speech model is present, which must be told apart from a
    // refused permission.
    noModel.makeRecognizer = [](const QString &) { return std::unique_ptr<SpeechRecognizer>(); };
    noModel.authorizationStatus = [] { return SpeechAuthorization::authorized; };
    noModel.requestAuthorization = [] { return SpeechAuthorization::authorized; };
    const QList<Case> cases {
        { "denied", speech.backend(umWords, SpeechAuthorization::denied), SpeechState::denied() },
        { "still undecided", speech.backend(umWords, SpeechAuthorization::notDetermined), SpeechState::denied() },
        { "no speech model", noModel, SpeechState::needsDictation() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedSpeechBackend scoped(c.backend);
        // Filler word removal needs the transcript too, so it starts the job on opening even with
        // captions off.
        SpeechBundle fixture([](Project &p) { p.edits.fillerWords.enabled = true; });
        ProjectDocument document(fixture.bundle);
        ASSERT_TRUE(waitUntil([&] { return settled(document); }));
        EXPECT_EQ(document.speechState(), c.state);
        EXPECT_FALSE(document.transcript());
    }
}

TEST(DocumentJobs, VoiceRangesDetectedAfterEditsSurviveUndoingThem)
{
    SpeechBundle fixture;
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    DocumentOptions options;
    // Blocks until the test releases it, so the edits below are certain to come before the result.
    // It uses the locals above by reference, and the document is declared after them so that it
    // closes first.
    options.detectVoice = [&](const QString &, const CancelToken &) {
        std::unique_lock guard(lock);
        released.wait(guard, [&] { return release; });
        return VoiceDetection { VoiceDetection::Status::found, { TimeRange(1, 3) }, {} };
    };
    ProjectDocument document(fixture.bundle, options);
    // The value alternates, so each call is a real change and makes a step of its own.
    for (int i = 0; i < 5; ++i)
        document.setMicMuted(i % 2 == 0);
    {
        // The flag is set under the lock, so the worker can't check it, miss the notification and
        // then wait for good.
        std::lock_guard guard(lock);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(waitUntil([&] { return document.project().clips[0].voiceRanges.has_value(); }));
    // The ranges arrive without a step of their own. They must also be in the older states, or
    // undoing past their arrival would lose them and detection would have to run again.
    EXPECT_EQ(document.undoCount(), 5);
    while (document.canUndo())
        document.undo();
    ASSERT_TRUE(document.project().clips[0].voiceRanges);
    EXPECT_EQ(document.project().clips[0].voiceRanges->size(), 1);
    while (document.canRedo())
        document.redo();
    EXPECT_TRUE(document.project().clips[0].voiceRanges);
}

TEST(DocumentJobs, OneIsolationPassPerBundleReachesTheDocumentOpenWhenItEnds)
{
    SpeechBundle fixture;
    std::atomic<int> passes = 0;
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    DocumentOptions options;
    options.detectVoice = [](const QString &, const CancelToken &) { return VoiceDetection { VoiceDetection::Status::readFailed, {}, {} }; };
    options.isolateVoice = [&](const QString &, const QString &output) {
        // Counts the passes, then holds the first one open so that a second request and a second
        // document can meet it while it runs.
        ++passes;
        std::unique_lock guard(lock);
        released.wait(guard, [&] { return release; });
        writeFile(output, "cleaned");
    };
    auto first = std::make_unique<ProjectDocument>(fixture.bundle, options);
    first->setNoiseReduction(true);
    first->setNoiseReduction(true);
    EXPECT_TRUE(first->noiseReductionBusy());
    // The setting stays off until the cleaned file exists, so the project never asks for audio
    // that isn't there yet.
    EXPECT_FALSE(first->project().audio.noiseReduction);
    first->saveNow();
    first.reset(); // the editor closes while the pass runs

    ProjectDocument second(fixture.bundle, options);
    // The pass belongs to the bundle, not to the document that began it. This document waits for
    // the same result and turns its own setting on when the pass ends.
    second.setNoiseReduction(true); // joins the running pass
    {
        std::lock_guard guard(lock);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(waitUntil([&] { return !second.noiseReductionBusy(); }));
    EXPECT_EQ(passes, 1);
    EXPECT_TRUE(second.project().audio.noiseReduction);
    // Joining and completing the pass count as a single step in this document.
    EXPECT_EQ(second.undoCount(), 1);
    EXPECT_TRUE(fixture.bundle.exists(BundleFile::micClean));

    // With the cleaned file present the switch is immediate, and the same value twice is one change.
    second.setNoiseReduction(false);
    second.setNoiseReduction(true);
    second.setNoiseReduction(true);
    // One step came from the finished pass, one from switching off and one from switching on. The
    // repeated value adds none.
    EXPECT_EQ(second.undoCount(), 3);
    EXPECT_EQ(passes, 1);
}

TEST(DocumentJobs, ClosingTheDocumentStopsTranscriptionAndDetection)
{
    // Recognises nothing until it is cancelled, as a long recording would keep it busy.
    class Waiting : public SpeechRecognizer {
    public:
        explicit Waiting(std::shared_ptr<std::atomic<int>> cancelled)
            : m_cancelled(std::move(cancelled))
        {
        }
        bool supportsOnDeviceRecognition() const override { return true; }
        bool isAvailable() const override { return true; }
        QList<TranscriptWord> recognize(const QString &, const CancelToken &cancel) override
        {
            QElapsedTimer timer;
            timer.start();
            // The 10 s limit lets a failing test end instead of hanging if the cancellation never
            // arrives.
            while (!cancel.isCancelled() && timer.elapsed() < 10000)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Counted only on a real cancellation, so running into the time limit can't pass for
            // one.
            if (cancel.isCancelled())
                ++*m_cancelled;
            // A word is returned even after cancellation, so the last check shows that a late
            // result is thrown away and not saved.
            return { TranscriptWord(QStringLiteral("late"), 0, 0.5, false) };
        }

    private:
        std::shared_ptr<std::atomic<int>> m_cancelled;
    };
    auto cancelled = std::make_shared<std::atomic<int>>(0);
    SpeechBackend backend;
    backend.makeRecognizer = [cancelled](const QString &) { return std::make_unique<Waiting>(cancelled); };
    backend.authorizationStatus = [] { return SpeechAuthorization::authorized; };
    backend.requestAuthorization = [] { return SpeechAuthorization::authorized; };
    ScopedSpeechBackend scoped(backend);
    SpeechBundle fixture([](Project &p) { p.edits.captions.enabled = true; });
    std::atomic<bool> detectionCancelled = false;
    DocumentOptions options;
    options.detectVoice = [&detectionCancelled](const QString &, const CancelToken &cancel) {
        QElapsedTimer timer;
        timer.start();
        while (!cancel.isCancelled() && timer.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        detectionCancelled = cancel.isCancelled();
        return VoiceDetection { VoiceDetection::Status::cancelled, {}, {} };
    };
    {
        // The inner scope closes the document while both jobs are still waiting, and closing it is
        // what should cancel them.
        ProjectDocument document(fixture.bundle, options);
        EXPECT_EQ(document.speechState(), SpeechState::working());
        // Lets both workers get going, so the test covers stopping running jobs and not just ones
        // that are still queued.
        spin(100);
    }
    // The wait is shorter than the workers' own 10 s limit. It also keeps the test's locals alive
    // until the detector has finished writing to its flag.
    ASSERT_TRUE(waitUntil([&] { return *cancelled >= 1 && detectionCancelled; }, 5000));
    // Leaves time for a late transcript to reach the disk before its absence is checked.
    spin(200);
    EXPECT_FALSE(fixture.bundle.readTranscript());
}
