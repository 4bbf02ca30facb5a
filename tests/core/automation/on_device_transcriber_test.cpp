/*
 * Transcription is driven from audio file to finished word list, mostly with a scripted backend
 * that replays fixed words, errors and delays, and at the end with PocketSphinx. The scripted
 * recognisers run on the transcriber's workers and log what they see in a shared Calls object,
 * which the tests read once transcribe has returned or thrown. The fixture points TMPDIR into its
 * own folder, so that tests can check that chunk folders are gone after success, failure and
 * cancellation. Tests that need the speech model skip themselves, or skip that check, when it is
 * absent.
 */
#include "core/automation/on_device_transcriber.h"

#include "core/automation/cancelled_error.h"
#include "core/automation/pocket_sphinx_recognizer.h"
#include "core/media/audio_reader.h"
#include "support/audio_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <random>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

using namespace corvelle;
using test::Stretch;

namespace {

// What a scripted recogniser does for one chunk (by file name: "0.caf", ..., or the source's name).
struct Script {
    // Times count from the start of the chunk, not of the source file.
    QList<TranscriptWord> words;
    // Takes precedence over words: when set, it is thrown after the delay and the callback.
    std::optional<RecognitionError> error;
    std::function<void()> during; // runs while "recognising"
    int delayMs = 0;
};

// Records every call, so tests can look at chunk files and their folder while they exist.
struct Calls {
    // Guards the lists below, since several workers may record at once.
    std::mutex mutex;
    QStringList names;
    QStringList folders;
    QList<int> folderModes;
    // Filled only for files that exist, so it can be shorter than names.
    QList<double> chunkSeconds;
};

// Looks up its behaviour by file name and returns no words for a file without a script. It does
// not own the Calls object, which must outlive every recogniser made with it.
class ScriptedRecognizer : public SpeechRecognizer {
public:
    ScriptedRecognizer(std::map<QString, Script> scripts, Calls *calls, bool available)
        : m_scripts(std::move(scripts))
        , m_calls(calls)
        , m_available(available)
    {
    }

    bool supportsOnDeviceRecognition() const override { return true; }
    bool isAvailable() const override { return m_available; }

    QList<TranscriptWord> recognize(const QString &path, const CancelToken &cancel) override
    {
        // Checked before anything is recorded, so a call with a cancelled token leaves no trace in
        // Calls.
        if (cancel.isCancelled())
            throw CancelledError();
        const QFileInfo info(path);
        {
            // Held for the recording alone. Delays and callbacks below run unlocked; otherwise
            // parallel chunks would wait for each other and finish in order.
            std::lock_guard lock(m_calls->mutex);
            m_calls->names << info.fileName();
            m_calls->folders << info.absolutePath();
            struct stat st{};
            ::stat(QFile::encodeName(info.absolutePath()).constData(), &st);
            m_calls->folderModes << int(st.st_mode & 0777);
            if (info.exists()) {
                AudioReader reader(path);
                m_calls->chunkSeconds << double(reader.readAll().size()) / reader.format().sampleRate;
            }
        }
        const auto it = m_scripts.find(info.fileName());
        if (it == m_scripts.end())
            return {};
        const Script &script = it->second;
        // The order matters: the delay decides when a chunk finishes, the callback can cancel
        // while the chunk is still running, and only then does the chunk fail or return its words.
        if (script.delayMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(script.delayMs));
        if (script.during)
            script.during();
        if (script.error)
            throw *script.error;
        return script.words;
    }

private:
    std::map<QString, Script> m_scripts;
    Calls *m_calls;
    bool m_available;
};

// Builds a backend whose factory hands out a new recogniser on every call, each with its own copy
// of the scripts but the same Calls pointer. Any locale other than en-US gets a null recogniser,
// which stands for an unsupported language.
SpeechBackend scripted(std::map<QString, Script> scripts, Calls *calls, bool available = true,
                       SpeechAuthorization status = SpeechAuthorization::authorized)
{
    SpeechBackend backend;
    backend.makeRecognizer = [=](const QString &locale) -> std::unique_ptr<SpeechRecognizer> {
        if (locale != u"en-US")
            return nullptr;
        return std::make_unique<ScriptedRecognizer>(scripts, calls, available);
    };
    backend.authorizationStatus = [status] { return status; };
    backend.requestAuthorization = [status] { return status; };
    return backend;
}

TranscriptWord word(const char *text, double start, double duration, bool inferred = false)
{
    return TranscriptWord(QString::fromUtf8(text), start, duration, inferred);
}

// Gives each test a private folder for audio and, below it, a temporary folder where chunk folders
// appear. TMPDIR belongs to the whole process, so TearDown puts the saved value back before m_dir
// is destroyed.
class TranscriberTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A temporary directory of our own, so the chunk folder can be watched.
        m_savedTmp = qgetenv("TMPDIR");
        // The folder must exist before TMPDIR names it, or creating a chunk folder inside it would
        // fail.
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("tmp"))));
        qputenv("TMPDIR", QFile::encodeName(m_dir.filePath(QStringLiteral("tmp"))));
    }
    void TearDown() override { qputenv("TMPDIR", m_savedTmp); }

    QString file(const QString &name) const { return m_dir.filePath(name); }
    // Lists the chunk folders present right now; tests expect none once transcribe has ended,
    // however it ended.
    QStringList speechFolders() const
    {
        return QDir(m_dir.filePath(QStringLiteral("tmp"))).entryList({QStringLiteral("cv-speech-*")}, QDir::Dirs);
    }

    // Three tones of 1 s separated by two 1 s silences: three chunks, cut at 1.5 s and 3.5 s.
    QString threeChunks()
    {
        const QString path = file(QStringLiteral("mic.wav"));
        // Written once per test, so loops over worker counts transcribe the same file again.
        if (!QFile::exists(path)) {
            EXPECT_TRUE(test::toneAndSilence(path, {{1, 0.5}, {1}, {1, 0.5}, {1}, {1, 0.5}}, 16000));
        }
        return path;
    }

    // Chunk times that land on the tones once the chunk's start is added: chunk 1 starts at 1.5 s,
    // so "two" at 0.5 becomes 2.0, and chunk 2 starts at 3.5 s, so "four" at 0.5 becomes 4.0.
    std::map<QString, Script> threeChunkScripts() const
    {
        return {{QStringLiteral("0.caf"), {{word("one", 0.0, 1.0)}}},
                {QStringLiteral("1.caf"), {{word("two", 0.5, 0.5), word("three", 1.0, 0.5)}}},
                {QStringLiteral("2.caf"), {{word("four", 0.5, 1.0)}}}};
    }

    QTemporaryDir m_dir;
    QByteArray m_savedTmp;
};

TEST_F(TranscriberTest, RecognisesChunksOnTheFilesTimeline)
{
    Calls calls;
    // Both runs record into the same Calls, so three chunks are seen twice, six calls in all.
    for (int parallel : {1, 4}) {
        SCOPED_TRACE(parallel);
        const Transcript transcript = OnDeviceTranscriber::transcribe(
            threeChunks(), QStringLiteral("en-US"), {}, scripted(threeChunkScripts(), &calls), {parallel});
        EXPECT_EQ(transcript.formatVersion, 2);
        EXPECT_EQ(transcript.locale, QStringLiteral("en-US"));
        EXPECT_EQ(transcript.source, QStringLiteral("mic.wav"));
        EXPECT_EQ(transcript.words, (QList<TranscriptWord>{word("one", 0.0, 1.0), word("two", 2.0, 0.5),
                                                           word("three", 2.5, 0.5), word("four", 4.0, 1.0)}));
        EXPECT_TRUE(speechFolders().isEmpty()) << "the chunk folder is removed";
    }
    std::lock_guard lock(calls.mutex);
    ASSERT_EQ(calls.names.size(), 6);
    // Four workers may start the chunks in any order, so the names are compared sorted.
    QStringList sorted = calls.names;
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList{"0.caf", "0.caf", "1.caf", "1.caf", "2.caf", "2.caf"}));
    for (qsizetype i = 0; i < calls.folders.size(); ++i) {
        EXPECT_TRUE(QFileInfo(calls.folders[i]).fileName().startsWith(QStringLiteral("cv-speech-")));
        // The prefix has 10 characters and the part after it a fixed 36.
        EXPECT_EQ(QFileInfo(calls.folders[i]).fileName().size(), 10 + 36);
        EXPECT_EQ(calls.folderModes[i], 0700) << "the chunk folder is private";
    }
    // The chunks are the spans [0, 1.5], [1.5, 3.5] and [3.5, 5].
    QList<double> seconds = calls.chunkSeconds;
    // Sorted for the same reason as the names: the shortest chunks are the outer ones of 1.5 s,
    // the longest is the middle one of 2 s.
    std::sort(seconds.begin(), seconds.end());
    EXPECT_NEAR(seconds.front(), 1.5, 0.01);
    EXPECT_NEAR(seconds.back(), 2.0, 0.01);
}

TEST_F(TranscriberTest, ParallelChunksGiveTheWordsOfASequence)
{
    // Forty chunks that finish in a scrambled order.
    const QString path = file(QStringLiteral("many.wav"));
    QList<Stretch> stretches;
    std::map<QString, Script> scripts;
    for (int n = 0; n < 40; ++n) {
        // Each tone is followed by 0.8 s of silence, long enough to cut. The 39 silences between
        // tones give 40 chunks; the last silence trails and cuts nothing. The delays go 0, 2, 4,
        // 1, 3 ms and repeat, so neighbours overtake each other when eight workers run.
        stretches << Stretch{0.5, 0.5} << Stretch{0.8};
        scripts[QStringLiteral("%1.caf").arg(n)] = {{word("a", 0.0, 0.25), word("b", 0.25, 0.25)}, {}, {}, (n * 7) % 5};
    }
    ASSERT_TRUE(test::toneAndSilence(path, stretches, 16000));
    Calls calls;
    const SpeechBackend backend = scripted(scripts, &calls);
    const Transcript sequential = OnDeviceTranscriber::transcribe(path, QStringLiteral("en-US"), {}, backend, {1});
    const Transcript parallel = OnDeviceTranscriber::transcribe(path, QStringLiteral("en-US"), {}, backend, {8});
    // Two words from each of 40 chunks. Without this count, two equally incomplete transcripts
    // would still compare equal.
    EXPECT_EQ(sequential.words.size(), 80);
    EXPECT_EQ(parallel, sequential);
}

TEST_F(TranscriberTest, SilenceInAChunkIsNoFailure)
{
    std::map<QString, Script> scripts = threeChunkScripts();
    // The two errors differ in text, domain and code, yet both must count as a chunk without
    // words, leaving the words of chunk 0 untouched.
    scripts[QStringLiteral("1.caf")].error = RecognitionError(QStringLiteral("Retry"), QStringLiteral("kAFAssistantErrorDomain"), 1110);
    scripts[QStringLiteral("2.caf")].error = RecognitionError(QStringLiteral("No speech detected"), QStringLiteral("x"), 7);
    Calls calls;
    const Transcript transcript =
        OnDeviceTranscriber::transcribe(threeChunks(), QStringLiteral("en-US"), {}, scripted(scripts, &calls));
    EXPECT_EQ(transcript.words, (QList<TranscriptWord>{word("one", 0.0, 1.0)}));
}

TEST_F(TranscriberTest, TheFirstFailingChunkDecides)
{
    // An ordinary error keeps its text and gains the domain and code in brackets, while the one
    // about dictation is replaced by a fixed message.
    const struct {
        const char *name;
        RecognitionError error;
        TranscribeError::Kind kind;
        QString message;
    } cases[] = {
        {"failed", RecognitionError(QStringLiteral("Audio broke"), QStringLiteral("X"), 203), TranscribeError::Kind::failed,
         QStringLiteral("Audio broke (X 203)")},
        {"dictation off", RecognitionError(QStringLiteral("Siri and Dictation are disabled"), QStringLiteral("X"), 1101),
         TranscribeError::Kind::dictationOff, QStringLiteral("Speech recognition is turned off.")},
    };
    for (const auto &c : cases) {
        for (int parallel : {1, 3}) {
            SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(parallel));
            std::map<QString, Script> scripts = threeChunkScripts();
            scripts[QStringLiteral("1.caf")].error = c.error;
            scripts[QStringLiteral("1.caf")].delayMs = 50; // finishes after chunk 2 fails
            // With three workers this error arrives first, while chunk 1 is still asleep. The
            // caller must get chunk 1's error all the same, so that the reported failure does not
            // depend on timing.
            scripts[QStringLiteral("2.caf")].error = RecognitionError(QStringLiteral("Later"), QStringLiteral("Y"), 1);
            Calls calls;
            try {
                OnDeviceTranscriber::transcribe(threeChunks(), QStringLiteral("en-US"), {}, scripted(scripts, &calls),
                                                {parallel});
                ADD_FAILURE() << "no error";
            } catch (const TranscribeError &error) {
                EXPECT_EQ(error.kind(), c.kind);
                EXPECT_EQ(error.message(), c.message);
            }
            EXPECT_TRUE(speechFolders().isEmpty());
        }
    }
}

TEST_F(TranscriberTest, ACancelStopsTheNextChunkAndCleansUp)
{
    CancelToken cancel;
    std::map<QString, Script> scripts = threeChunkScripts();
    // The callback holds a copy of the token, and cancelling the copy must reach the token given
    // to transcribe: copies share one state. With a single worker, chunk 1 cannot have started
    // yet, so "0.caf" stays the only name recorded.
    scripts[QStringLiteral("0.caf")].during = [cancel] { cancel.cancel(); };
    Calls calls;
    EXPECT_THROW(OnDeviceTranscriber::transcribe(threeChunks(), QStringLiteral("en-US"), cancel,
                                                 scripted(scripts, &calls), {1}),
                 CancelledError);
    EXPECT_EQ(calls.names, QStringList{QStringLiteral("0.caf")});
    EXPECT_TRUE(speechFolders().isEmpty());

    // A cancel that comes before any recognition has started still cancels, in one piece too.
    Calls none;
    CancelToken early;
    early.cancel();
    for (const QString &path : {threeChunks(), file(QStringLiteral("mic.wav"))})
        EXPECT_THROW(OnDeviceTranscriber::transcribe(path, QStringLiteral("en-US"), early, scripted({}, &none)),
                     CancelledError);
    EXPECT_TRUE(none.names.isEmpty());
}

TEST_F(TranscriberTest, WithoutLongInnerSilenceTheFileIsRecognisedWhole)
{
    const QString even = file(QStringLiteral("even.wav"));
    // The silences of 1 s lie at the ends and the inner one lasts 0.5 s, so nothing is cut. The
    // missing file cannot be measured, and the test expects it to be handed to the recogniser
    // whole instead of failing early.
    ASSERT_TRUE(test::toneAndSilence(even, {{1}, {2, 0.5}, {0.5}, {1, 0.5}, {1}}, 16000));
    const QString missing = file(QStringLiteral("missing.wav"));
    for (const QString &path : {even, missing}) {
        SCOPED_TRACE(path.toStdString());
        Calls calls;
        // The word runs from 1.0 to 4.5 s, exactly from the start of the first tone to the end of
        // the second, so no sound is left over to become an inferred word.
        std::map<QString, Script> scripts{{QFileInfo(path).fileName(), {{word("whole", 1.0, 3.5)}}}};
        const Transcript transcript =
            OnDeviceTranscriber::transcribe(path, QStringLiteral("en-US"), {}, scripted(scripts, &calls));
        EXPECT_EQ(transcript.words, QList<TranscriptWord>{word("whole", 1.0, 3.5)});
        EXPECT_EQ(calls.names, QStringList{QFileInfo(path).fileName()});
        EXPECT_EQ(calls.folders, QStringList{QFileInfo(path).absolutePath()}) << "no chunk folder";
    }
}

TEST_F(TranscriberTest, VoicedSoundsBetweenWordsBecomeInferredWords)
{
    // A short sound between two recognised words that the recogniser dropped.
    const QString path = file(QStringLiteral("hesitant.wav"));
    // The tones start at 1.0, 2.3 and 2.9 s. The scripted words cover the first and the last,
    // leaving the 0.3 s sound at 2.3 s unclaimed. The 0.3 s pauses around it are too short to cut,
    // so the script is keyed by the source's own name.
    ASSERT_TRUE(test::toneAndSilence(path, {{1}, {1, 0.5}, {0.3}, {0.3, 0.5}, {0.3}, {1, 0.5}, {1}}, 16000));
    Calls calls;
    std::map<QString, Script> scripts{{QStringLiteral("hesitant.wav"), {{word("so", 1.0, 1.0), word("then", 2.9, 1.0)}}}};
    const Transcript transcript = OnDeviceTranscriber::transcribe(path, QStringLiteral("en-US"), {}, scripted(scripts, &calls));
    ASSERT_EQ(transcript.words.size(), 3);
    EXPECT_EQ(transcript.words[1].text, QStringLiteral("uh"));
    EXPECT_TRUE(transcript.words[1].inferred);
    EXPECT_NEAR(transcript.words[1].start, 2.3, 0.03);
    EXPECT_FALSE(transcript.words[0].inferred);
    EXPECT_FALSE(transcript.words[2].inferred);
}

TEST_F(TranscriberTest, AvailabilityFollowsRecogniserAndAuthorization)
{
    using A = SpeechAuthorization;
    using S = SpeechAvailability;
    Calls calls;
    // A recogniser that is missing (fr-FR) and one that is unavailable both read as dictationOff,
    // and restricted is reported as denied. Permission depends on the status alone, so it is
    // granted even in the fr-FR row.
    const struct {
        bool available;
        A status;
        QString locale;
        S expected;
    } cases[] = {
        {true, A::authorized, QStringLiteral("en-US"), S::ready},
        {false, A::authorized, QStringLiteral("en-US"), S::dictationOff},
        {true, A::notDetermined, QStringLiteral("en-US"), S::notDetermined},
        {true, A::denied, QStringLiteral("en-US"), S::denied},
        {true, A::restricted, QStringLiteral("en-US"), S::denied},
        {true, A::authorized, QStringLiteral("fr-FR"), S::dictationOff},
    };
    for (const auto &c : cases) {
        const SpeechBackend backend = scripted({}, &calls, c.available, c.status);
        EXPECT_EQ(OnDeviceTranscriber::availability(c.locale, backend), c.expected) << toString(c.expected).toStdString();
        EXPECT_EQ(OnDeviceTranscriber::requestPermission(backend), c.status == A::authorized);
    }
    EXPECT_EQ(toString(S::notDetermined), QStringLiteral("notDetermined"));

    // Without the model files, or for another language, the system backend has nothing to offer.
    const SpeechBackend noModel = SpeechBackend::pocketSphinx(file(QStringLiteral("no-model")));
    EXPECT_EQ(OnDeviceTranscriber::availability(QStringLiteral("en-US"), noModel), S::dictationOff);
    for (const QString &locale : {QStringLiteral("en-US"), QStringLiteral("de-DE")}) {
        // The conditional yields a temporary copy of the backend, which this reference keeps alive
        // until the end of the loop body.
        const SpeechBackend &backend = locale == u"en-US" ? noModel : SpeechBackend::pocketSphinx();
        try {
            OnDeviceTranscriber::transcribe(threeChunks(), locale, {}, backend);
            ADD_FAILURE() << "no error";
        } catch (const TranscribeError &error) {
            EXPECT_EQ(error.kind(), TranscribeError::Kind::unavailable);
            EXPECT_EQ(error.message(), QStringLiteral("On-device speech recognition isn't available."));
            EXPECT_EQ(error.description(), QStringLiteral("unavailable"));
        }
    }
}

TEST_F(TranscriberTest, TheProcessWideBackendCanBeReplaced)
{
    Calls calls;
    {
        // The inner block sets how long the replacement lasts: once scoped is destroyed, the check
        // below must see the default backend again.
        ScopedSpeechBackend scoped(scripted({}, &calls, true, SpeechAuthorization::notDetermined));
        EXPECT_EQ(OnDeviceTranscriber::availability(QStringLiteral("en-US")), SpeechAvailability::notDetermined);
    }
    if (PocketSphinxRecognizer::modelPresent(SpeechBackend::defaultModelDirectory())) {
        EXPECT_EQ(OnDeviceTranscriber::availability(QStringLiteral("en-US")), SpeechAvailability::ready);
    }
}

// The real recogniser on two spoken sentences joined by a second of silence.
TEST_F(TranscriberTest, TranscribesSpeechWithPocketSphinx)
{
    if (!PocketSphinxRecognizer::modelPresent(SpeechBackend::defaultModelDirectory()))
        GTEST_SKIP() << "no pocketsphinx model";
    const QString first = file(QStringLiteral("first.wav"));
    const QString second = file(QStringLiteral("second.wav"));
    const QString gap = file(QStringLiteral("gap.wav"));
    ASSERT_TRUE(test::speak(QStringLiteral("Hello world, this is a test."), first));
    ASSERT_TRUE(test::speak(QStringLiteral("Open the file and press the button."), second));
    ASSERT_TRUE(test::toneAndSilence(gap, {{1}}, 16000));
    const QString joined = file(QStringLiteral("speech.wav"));
    // The last path is the output. The joined file is the first sentence, 1 s of silence and the
    // second sentence, so the silence begins where the first file ends.
    ASSERT_TRUE(test::sox({first, gap, second, joined}));
    const double gapStart = test::probeAudio(first).durationSeconds;

    // No backend is passed, so this goes through the process-wide one.
    const Transcript transcript = OnDeviceTranscriber::transcribe(joined, QStringLiteral("en-US"));
    EXPECT_TRUE(speechFolders().isEmpty());
    ASSERT_FALSE(transcript.words.isEmpty());
    EXPECT_TRUE(std::is_sorted(transcript.words.begin(), transcript.words.end(),
                               [](const TranscriptWord &a, const TranscriptWord &b) { return a.start < b.start; }));
    // The model hears a synthetic voice poorly, so the words themselves are not compared.
    QStringList before, after;
    for (const TranscriptWord &w : transcript.words) {
        // Fillers, noise marks and the bracketed numbers of alternative pronunciations belong to
        // the recogniser's dictionary and must not reach the transcript.
        EXPECT_FALSE(w.text.isEmpty() || w.text.contains(u'<') || w.text.contains(u'[') || w.text.contains(u'(')
                     || w.text.startsWith(u'+'))
            << w.text.toStdString();
        // The first and last 0.2 s of the gap are left out, because word times near its edges are
        // not exact.
        EXPECT_FALSE(w.start > gapStart + 0.2 && w.start < gapStart + 0.8) << "a word in the silence";
        // Inferred words come from the loudness, not from the recogniser, so they do not count as
        // proof that a sentence was heard. The middle of the gap separates the two sentences.
        if (!w.inferred)
            (w.start < gapStart + 0.5 ? before : after) << w.text;
    }
    EXPECT_GE(before.size(), 2) << before.join(' ').toStdString();
    EXPECT_GE(after.size(), 2) << after.join(' ').toStdString();
    EXPECT_LT(transcript.words.last().end(), gapStart + 1 + test::probeAudio(second).durationSeconds + 0.3);
}

TEST_F(TranscriberTest, UnreadableFilesFailWithTheReadersError)
{
    const QString wav = file(QStringLiteral("tone.wav"));
    ASSERT_TRUE(test::toneAndSilence(wav, {{1, 0.5}}, 48000));
    const QString m4a = file(QStringLiteral("tone.m4a"));
    ASSERT_TRUE(test::ffmpeg({QStringLiteral("-i"), wav, m4a}));
    const QString cut = file(QStringLiteral("cut.m4a"));
    // Keeps half of the file, so it exists and has the right extension but can no longer be
    // opened.
    ASSERT_TRUE(test::truncateCopy(m4a, cut, 0.5));
    const QString video = file(QStringLiteral("video.mp4"));
    ASSERT_TRUE(test::videoOnly(video));
    using Reason = AudioReadError::Reason;
    const struct {
        QString path;
        Reason reason;
    } cases[] = {
        {file(QStringLiteral("missing.wav")), Reason::openFailed},
        {cut, Reason::openFailed},
        {video, Reason::noAudio},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            OnDeviceTranscriber::transcribe(c.path, QStringLiteral("en-US"));
            ADD_FAILURE() << "no error";
        } catch (const AudioReadError &error) {
            // The reader's error has to come through transcribe with its own type; wrapped in a
            // TranscribeError it would miss this handler and fail the test.
            EXPECT_EQ(error.reason(), c.reason);
        }
        EXPECT_TRUE(speechFolders().isEmpty());
    }
}

// Live cepstral normalisation carries over between utterances unless reset; then a chunk's words would
// depend on which worker recognised it and what that worker heard before.
TEST_F(TranscriberTest, EachRecognitionStartsAfresh)
{
    if (!PocketSphinxRecognizer::modelPresent(SpeechBackend::defaultModelDirectory()))
        GTEST_SKIP() << "no pocketsphinx model";
    const QString a = file(QStringLiteral("a.wav"));
    const QString b = file(QStringLiteral("b.wav"));
    ASSERT_TRUE(test::speak(QStringLiteral("Open the file and press the button."), a));
    ASSERT_TRUE(test::speak(QStringLiteral("Now we look at the settings window."), b));
    PocketSphinxRecognizer recognizer(SpeechBackend::defaultModelDirectory());
    const QList<TranscriptWord> first = recognizer.recognize(a, {});
    ASSERT_FALSE(first.isEmpty());
    EXPECT_LT(first.front().start, 0.5) << "times start from the file's start";
    recognizer.recognize(b, {});
    // Hearing b in between must not change the result for a. The next check repeats it with a
    // recogniser that has heard nothing before.
    EXPECT_EQ(recognizer.recognize(a, {}), first);
    EXPECT_EQ(PocketSphinxRecognizer(SpeechBackend::defaultModelDirectory()).recognize(a, {}), first);

    // Several utterances in one file keep the file's timeline: the second sentence after the pause.
    const QString gap = file(QStringLiteral("gap.wav"));
    ASSERT_TRUE(test::toneAndSilence(gap, {{1}}, 16000));
    const QString both = file(QStringLiteral("both.wav"));
    ASSERT_TRUE(test::sox({a, gap, a, both}));
    const double second = test::probeAudio(a).durationSeconds + 1;
    // The recogniser is called directly, without chunking, so it must itself place the second
    // sentence after the pause. That sentence starts one file length plus 1 s in.
    const QList<TranscriptWord> twice = recognizer.recognize(both, {});
    ASSERT_GE(twice.size(), first.size());
    EXPECT_LT(twice.front().start, 0.5);
    EXPECT_GT(twice.back().start, second);
    EXPECT_LT(twice.back().end(), second + first.back().end() + 0.5);
}

TEST_F(TranscriberTest, PocketSphinxGivesTheSameWordsInParallel)
{
    if (!PocketSphinxRecognizer::modelPresent(SpeechBackend::defaultModelDirectory()))
        GTEST_SKIP() << "no pocketsphinx model";
    QStringList pieces;
    const QString gap = file(QStringLiteral("gap.wav"));
    ASSERT_TRUE(test::toneAndSilence(gap, {{1}}, 16000));
    const char *sentences[] = {"Press the record button.", "Choose the window to share.", "Stop when you are done."};
    for (int i = 0; i < 3; ++i) {
        const QString piece = file(QStringLiteral("p%1.wav").arg(i));
        ASSERT_TRUE(test::speak(QString::fromUtf8(sentences[i]), piece));
        // A gap follows every sentence, also the last. The two inner gaps of 1 s are long enough
        // to cut, which gives three workers a chunk each.
        pieces << piece << gap;
    }
    const QString joined = file(QStringLiteral("three.wav"));
    ASSERT_TRUE(test::sox(pieces + QStringList{joined}));
    const SpeechBackend backend = SpeechBackend::pocketSphinx();
    const Transcript sequential = OnDeviceTranscriber::transcribe(joined, QStringLiteral("en-US"), {}, backend, {1});
    const Transcript parallel = OnDeviceTranscriber::transcribe(joined, QStringLiteral("en-US"), {}, backend, {3});
    // Guards the comparison below, which two empty transcripts would pass as well.
    EXPECT_GE(sequential.words.size(), 6);
    EXPECT_EQ(parallel, sequential);
}

// There is no skip for a missing model here: constructing the recogniser must not need the model
// files, and the token has to be checked before they are loaded.
TEST(PocketSphinxRecognizerTest, ACancelledTokenStopsBeforeLoading)
{
    PocketSphinxRecognizer recognizer(SpeechBackend::defaultModelDirectory());
    CancelToken cancel;
    cancel.cancel();
    const std::vector<float> samples(16000, 0.0f);
    EXPECT_THROW(recognizer.recognizeSamples(samples.data(), int64_t(samples.size()), cancel), CancelledError);
}

// A cancel that comes while a chunk is being recognised stops it there, not at its end: twenty minutes
// of loud noise take the recogniser far longer than the second and a half after which the cancel comes.
TEST(PocketSphinxRecognizerTest, ACancelStopsARecognitionUnderWay)
{
    if (!PocketSphinxRecognizer::modelPresent(SpeechBackend::defaultModelDirectory()))
        GTEST_SKIP() << "no pocketsphinx model";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.wav"));

    // 20 minutes of loud noise, which the recogniser's voice detection takes for speech, as a 16 kHz
    // mono 16-bit WAV: far more than can be recognised before the cancel comes. (Media readers refuse
    // FIFOs, so the audio cannot be held back by a pipe.)
    const quint32 samples = 20 * 60 * 16000;
    QByteArray wav;
    // The header takes 44 bytes and the 19,200,000 samples two bytes each, about 38.4 million
    // bytes, which fits both the int and the 32-bit size fields.
    wav.reserve(int(44 + samples * 2));
    // Appends the low bytes of value, lowest first, as WAV requires whatever the byte order of the
    // machine: put(16000, 4) writes 80 3E 00 00.
    auto put = [&](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav.append(char((value >> (8 * i)) & 0xFF));
    };
    wav.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes, so 36 of the 44 header bytes count.
    put(36 + samples * 2, 4);
    wav.append("WAVEfmt ");
    // The format block in order: its size of 16, PCM, one channel, 16000 samples and 32000 bytes a
    // second, 2 bytes per sample, 16 bits.
    put(16, 4), put(1, 2), put(1, 2), put(16000, 4), put(32000, 4), put(2, 2), put(16, 2);
    wav.append("data");
    put(samples * 2, 4);
    // The fixed seed gives the same noise on every run. Values range from -8000 to 7999, and the
    // mask keeps the low 16 bits of the negative ones.
    std::mt19937 random(3);
    for (quint32 i = 0; i < samples; ++i)
        put(quint32(int(random() % 16000) - 8000) & 0xFFFF, 2);
    {
        // The inner block closes the file, so all of it is written out before the recogniser opens
        // it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(wav), wav.size());
    }

    PocketSphinxRecognizer recognizer(SpeechBackend::defaultModelDirectory());
    CancelToken cancel;
    // Written by the recognition thread and read only after join, so it needs no lock.
    std::exception_ptr error;
    std::atomic<bool> finished = false;
    // Everything is caught, because an exception that leaves a thread's function ends the whole
    // process. The handler stores it so that the test can look at its type afterwards.
    std::thread recognition([&] {
        try {
            recognizer.recognize(path, cancel);
            finished = true;
        } catch (...) {
            error = std::current_exception();
        }
    });
    // Past loading the model, into the audio.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    cancel.cancel();
    // The assertions wait until after the join: returning early with the thread still joinable
    // would end the process.
    recognition.join();
    EXPECT_FALSE(finished) << "the recognition ran to the end of the audio";
    // Rethrowing an empty exception_ptr is undefined, so the test stops here if nothing was
    // thrown.
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), CancelledError);
}

} // namespace
