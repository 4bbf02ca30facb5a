/*
 * Checks the transcription report in two ways. Most tests swap in a scripted speech backend and
 * call DevCommands::transcribe directly, comparing the printed lines with the report file. The
 * others launch the real program, which the swapped backend can't reach, because it lives only in
 * this process. The audio is made on the spot, so ffmpeg, espeak-ng, sox and soxi have to be
 * installed.
 */
#include "app/devtools/transcribe_command.h"

#include "core/automation/on_device_transcriber.h"

#include "support/corvelle_process.h"
#include "support/export_probe.h"
#include "support/storage_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace corvelle;

namespace {

// Recognises the same words in any file that exists.
class ScriptedRecognizer : public SpeechRecognizer {
public:
    explicit ScriptedRecognizer(QList<TranscriptWord> words)
        : m_words(std::move(words))
    {
    }
    // With support and availability fixed at true, the tests vary only the authorization status.
    bool supportsOnDeviceRecognition() const override { return true; }
    bool isAvailable() const override { return true; }
    // The words don't come from the audio, so their times are just what the test chose. The path
    // is checked only for existence, and the cancel token is ignored.
    QList<TranscriptWord> recognize(const QString &path, const CancelToken &) override
    {
        if (!QFile::exists(path))
            throw RecognitionError(QStringLiteral("no such file"), QStringLiteral("test"), 1);
        return m_words;
    }

private:
    QList<TranscriptWord> m_words;
};

// The status is shared through a pointer, so the test's starting value, the query and the request
// all see the same variable. The lambdas hold copies of the pointer and the words, so the backend
// stays valid after this function returns.
SpeechBackend scripted(QList<TranscriptWord> words, std::shared_ptr<SpeechAuthorization> status)
{
    SpeechBackend backend;
    backend.makeRecognizer = [words](const QString &) { return std::make_unique<ScriptedRecognizer>(words); };
    backend.authorizationStatus = [status] { return *status; };
    // Asking always succeeds and changes the shared status, so the next query answers authorized.
    // This is what turns "notDetermined" into "ready" within one run.
    backend.requestAuthorization = [status] {
        *status = SpeechAuthorization::authorized;
        return *status;
    };
    return backend;
}

// Silence, with a voiced stretch from 2.0 to 2.4 s that no recognised word covers.
QString audioWithUnrecognisedSound(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("talk.wav"));
    // The source is a 180 Hz sine at half amplitude between 2.0 and 2.4 s and zero elsewhere, 4 s
    // in all at 16 kHz. The commas inside the expression are escaped because ffmpeg would
    // otherwise take them as separators between filters. The exit status isn't looked at here.
    test::runProgram(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                      QStringLiteral("-i"), QStringLiteral("aevalsrc=if(between(t\\,2\\,2.4)\\,0.5*sin(2*PI*180*t)\\,0):s=16000:d=4"),
                      path});
    return path;
}

} // namespace

TEST(TranscribeCommand, FirstRunAsksAndListsWordsFillersAndCaptions)
{
    QTemporaryDir dir;
    const QString audio = audioWithUnrecognisedSound(dir);
    ASSERT_TRUE(QFile::exists(audio));
    auto status = std::make_shared<SpeechAuthorization>(SpeechAuthorization::notDetermined);
    // The words are given as start and duration, while the report prints start and end: "hello" at
    // 0.5 for 0.25 s reads 0.50 to 0.75.
    ScopedSpeechBackend backend(scripted({TranscriptWord(QStringLiteral("hello"), 0.5, 0.25, false),
                                          TranscriptWord(QStringLiteral("so"), 1.0, 0.2, false),
                                          TranscriptWord(QStringLiteral("world"), 3.0, 0.5, false)},
                                         status));
    const QString out = dir.filePath(QStringLiteral("report.txt"));
    QStringList printed;
    DevCommands::transcribe(audio, out, [&](const QString &line) { printed << line; });

    // Eight lines come before the captions: two on availability, the heading, three words and two
    // on fillers.
    ASSERT_GE(printed.size(), 8) << printed.join('\n').toStdString();
    EXPECT_EQ(printed[0], QStringLiteral("availability: notDetermined"));
    EXPECT_EQ(printed[1], QStringLiteral("permission asked, granted: true; availability now: ready"));
    EXPECT_EQ(printed[2], QStringLiteral("words (3):"));
    EXPECT_EQ(printed[3], QStringLiteral("    0.50\u2013  0.75  hello"));
    EXPECT_EQ(printed[4], QStringLiteral("    1.00\u2013  1.20  so"));
    EXPECT_EQ(printed[5], QStringLiteral("    3.00\u2013  3.50  world"));
    // "so" runs from 1.00 to 1.20 and its range is 0.03 s wider on each side. The voiced stretch
    // at 2.0 to 2.4 s must not be listed, neither here nor in the line below.
    EXPECT_EQ(printed[6], QStringLiteral("filler ranges (um/uh + like, you know, so): 0.97\u20131.23"));
    EXPECT_EQ(printed[7], QStringLiteral("um/uh only: "));
    const QStringList captions = printed.mid(8);
    ASSERT_FALSE(captions.isEmpty());
    EXPECT_TRUE(captions[0].startsWith(QStringLiteral("caption 0.50\u2013"))) << printed.join('\n').toStdString();
    // The file holds the printed lines joined by newlines, with none after the last.
    EXPECT_EQ(test::readAll(out), printed.join('\n').toUtf8());
}

TEST(TranscribeCommand, NoFillersLeaveTheLabelsBareAndFailuresAreWritten)
{
    QTemporaryDir dir;
    const QString audio = audioWithUnrecognisedSound(dir);
    auto status = std::make_shared<SpeechAuthorization>(SpeechAuthorization::authorized);
    ScopedSpeechBackend backend(scripted({TranscriptWord(QStringLiteral("hello"), 0.5, 0.25, false)}, status));
    QStringList printed;
    DevCommands::transcribe(audio, std::nullopt, [&](const QString &line) { printed << line; });
    ASSERT_GE(printed.size(), 4);
    // Permission is already there, so no line about asking is printed and the word heading moves
    // up from index 2 to index 1.
    EXPECT_EQ(printed[0], QStringLiteral("availability: ready"));
    EXPECT_EQ(printed[1], QStringLiteral("words (1):"));
    EXPECT_EQ(printed.filter(QStringLiteral("um/uh only: ")).size(), 1);

    const QString out = dir.filePath(QStringLiteral("failed.txt"));
    printed.clear();
    DevCommands::transcribe(dir.filePath(QStringLiteral("missing.wav")), out, [&](const QString &line) { printed << line; });
    // The availability line is printed before the failure, and both lines go into the report file
    // too.
    ASSERT_EQ(printed.size(), 2);
    EXPECT_TRUE(printed[1].startsWith(QStringLiteral("transcribe failed: "))) << printed[1].toStdString();
    EXPECT_EQ(test::readAll(out), printed.join('\n').toUtf8());
}

// Goes through real recognition, with two sentences a known silence apart. The lengths of the
// audio files give the bounds of that silence.
TEST(TranscribeCommand, TwoSpokenSentencesThroughTheProgram)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("a.wav")), second = dir.filePath(QStringLiteral("b.wav"));
    const QString joined = dir.filePath(QStringLiteral("talk.wav"));
    ASSERT_EQ(test::runProgram(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), first, QStringLiteral("the quick brown fox jumps over the lazy dog")}), 0);
    ASSERT_EQ(test::runProgram(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), second, QStringLiteral("hello world this is a test")}), 0);
    // One second of silence after the first sentence, then the second.
    ASSERT_EQ(test::runProgram(QStringLiteral("sox"), {first, joined, QStringLiteral("pad"), QStringLiteral("0"), QStringLiteral("1")}), 0);
    const QString both = dir.filePath(QStringLiteral("both.wav"));
    ASSERT_EQ(test::runProgram(QStringLiteral("sox"), {joined, second, both}), 0);
    QByteArray lengthText;
    test::runProgram(QStringLiteral("soxi"), {QStringLiteral("-D"), joined}, &lengthText);
    // The joined file is the first sentence plus the silence, so its length is the moment the
    // second sentence starts in the final audio.
    const double gapEnd = lengthText.trimmed().toDouble();

    const QString out = dir.filePath(QStringLiteral("out.txt"));
    const test::CorvelleRun run = test::runCorvelle({QStringLiteral("-transcribe"), both, out});
    EXPECT_EQ(run.status, 0);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 4) << run.out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("availability: ready"));
    ASSERT_TRUE(lines[1].startsWith(QStringLiteral("words ("))) << lines[1].toStdString();
    // Dropping the seven characters of "words (" and cutting at the first ")" leaves the number:
    // "words (12):" gives 12.
    const int count = lines[1].mid(7).section(')', 0, 0).toInt();
    ASSERT_GT(count, 4);
    // Recognition of synthetic speech is rough, so only the timing is checked: sorted, no tokens of
    // silence or noise, nothing inside the silent second, and words on both sides of it.
    QByteArray firstLength;
    test::runProgram(QStringLiteral("soxi"), {QStringLiteral("-D"), first}, &firstLength);
    // The first sentence alone ends where the silence begins. If it lasts 3.0 s, gapStart is 3.0
    // and gapEnd is 4.0.
    const double gapStart = firstLength.trimmed().toDouble();
    double previous = -1;
    int before = 0, after = 0;
    for (int i = 0; i < count; ++i) {
        const QString line = lines[2 + i];
        // The start time is right-aligned in the first eight columns, hence the trim.
        const double start = line.mid(0, 8).trimmed().toDouble();
        const QString word = line.mid(18);
        EXPECT_GE(start, previous) << "words are sorted";
        previous = start;
        EXPECT_FALSE(word.startsWith('<') || word.startsWith('[') || word.contains('(') || word.isEmpty()) << word.toStdString();
        // Recognised starts may be off by 0.15 s at either edge. With a gap from 3.0 to 4.0 s,
        // only a start between 3.15 and 3.85 fails.
        EXPECT_FALSE(start > gapStart + 0.15 && start < gapEnd - 0.15) << "a word in the silence at " << start;
        before += start < gapStart;
        // The same margin applies here, so a second sentence heard slightly early still counts. A
        // start within 0.15 s after gapStart counts for neither side.
        after += start >= gapEnd - 0.15;
    }
    EXPECT_GT(before, 0);
    EXPECT_GT(after, 0) << run.out.toStdString();
    // Standard output ends with a newline that the file doesn't have, so the last character is cut
    // before comparing.
    EXPECT_EQ(QString::fromUtf8(test::readAll(out)), run.out.chopped(1));
}

// The report never replaces the media it is about nor a FIFO; a FIFO as the media fails instead of
// blocking.
TEST(TranscribeCommand, RefusesItsInputAsOutputAndFifos)
{
    QTemporaryDir dir;
    const QString audio = audioWithUnrecognisedSound(dir);
    // Kept to show at the end that the refused runs left the audio byte for byte as it was.
    const QByteArray before = test::readAll(audio);
    const QString fifo = dir.filePath(QStringLiteral("pipe.wav"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString media;
        QString output;
        QString line;
    } cases[] = {
        {audio, audio, QStringLiteral("transcribe failed: Couldn't write the file: ") + audio + QStringLiteral(" is the file being transcribed")},
        {audio, fifo, QStringLiteral("transcribe failed: Couldn't write the file: ") + fifo + QStringLiteral(" isn't a regular file")},
    };
    for (const auto &c : cases) {
        QStringList printed;
        DevCommands::transcribe(c.media, c.output, [&](const QString &line) { printed << line; });
        // The refusal is the only line, ahead even of the availability line, so these cases need
        // no scripted backend.
        EXPECT_EQ(printed, QStringList{c.line});
    }
    EXPECT_EQ(test::readAll(audio), before);

    // Opening a FIFO for reading normally waits for a writer, and there is none here. The 20 s
    // limit keeps a blocked program from holding up the test. Only the end of the output is
    // compared, so other lines may come before the failure.
    const test::CorvelleRun run = test::runCorvelle({QStringLiteral("-transcribe"), fifo}, 20000);
    EXPECT_TRUE(run.out.endsWith(QStringLiteral("transcribe failed: Couldn't open \u201Cpipe.wav\u201D: Not a regular file\n")))
        << run.out.toStdString();
}
