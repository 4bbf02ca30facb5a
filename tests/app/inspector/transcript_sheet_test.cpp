// The transcript editor: which words it shows, how a correction rewrites the words, and Save's order of
// writing the file and updating the document.
#include "app/document/document_fixture.h"
#include "app/inspector/transcript_sheet.h"
#include "app/ui/palette.h"
#include "core/model/errors.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QThread>

#include <gtest/gtest.h>

namespace corvelle {
namespace {

// Builds the timed words that drive both halves of these tests. The static half passes a
// transcript through visibleWords, then cuesOf, then hands the cues and one text per cue to
// editedWords, which returns the whole new word list. The sheet half opens an editor on a document
// whose transcript also lies on disk, types through setText and ends with save or cancel. File and
// document start out equal, so a later difference shows which of the two was written.
TranscriptWord word(const char *text, double start, double duration = 0.3, bool inferred = false)
{
    return TranscriptWord(QString::fromUtf8(text), start, duration, inferred);
}

Transcript transcriptOf(QList<TranscriptWord> words)
{
    return Transcript(std::move(words), QStringLiteral("en-US"), QStringLiteral("mic.m4a"));
}

TEST(TranscriptSheet, ShownWordsAndStartTimes)
{
    // Inferred words alone give no cue, and a missing transcript is accepted and gives an empty
    // list.
    const Transcript onlyInferred = transcriptOf({ word("hm", 1, 0.3, true), word("ah", 2, 0.3, true) });
    EXPECT_TRUE(TranscriptSheet::cuesOf(TranscriptSheet::visibleWords(onlyInferred, Edits())).isEmpty());
    EXPECT_TRUE(TranscriptSheet::visibleWords(std::nullopt, Edits()).isEmpty());

    // Fractions are cut off, not rounded: 75.9 becomes 75, which is 1 × 60 + 15. Minutes run past
    // 59 because there is no hours field, so 3725 is 62 × 60 + 5, and a negative time is held at
    // zero.
    EXPECT_EQ(TranscriptSheet::startText(75.9), QStringLiteral("01:15"));
    EXPECT_EQ(TranscriptSheet::startText(3725), QStringLiteral("62:05"));
    EXPECT_EQ(TranscriptSheet::startText(-3), QStringLiteral("00:00"));
}

TEST(TranscriptSheet, CorrectionsKeepOrSpreadTimings)
{
    const Transcript t = transcriptOf({ word("helo", 1.0, 0.4), word("world", 1.5, 0.5) });
    const QList<CaptionCue> cues = TranscriptSheet::cuesOf(TranscriptSheet::visibleWords(t, Edits()));
    // The calls below pass a single text, which pairs with this single cue by position.
    ASSERT_EQ(cues.size(), 1);

    // Two words typed over two words: each takes the start and duration of the word at its
    // position.
    const QList<TranscriptWord> typo = TranscriptSheet::editedWords(t, Edits(), cues, { QStringLiteral("hello world") });
    ASSERT_EQ(typo.size(), 2);
    EXPECT_EQ(typo[0].text, QStringLiteral("hello"));
    EXPECT_EQ(typo[0].start, 1.0);
    EXPECT_EQ(typo[0].duration, 0.4);
    EXPECT_EQ(typo[1].start, 1.5);

    // Three words replace two, so the old timings can't be paired. The cue's words span 1.0 to
    // 2.0, and the expected starts step by a third of a second, whatever the words' lengths. Even
    // the unchanged "world" gives up its old start of 1.5.
    const QList<TranscriptWord> three = TranscriptSheet::editedWords(t, Edits(), cues, { QStringLiteral("hi there world") });
    ASSERT_EQ(three.size(), 3);
    EXPECT_NEAR(three[0].start, 1.0, 1e-9);
    EXPECT_NEAR(three[1].start, 1.0 + 1.0 / 3, 1e-9);
    EXPECT_NEAR(three[2].start + three[2].duration, 2.0, 1e-9);

    // Clearing a cue's text removes its words from the transcript.
    const QList<TranscriptWord> blank = TranscriptSheet::editedWords(t, Edits(), cues, { QString() });
    EXPECT_TRUE(blank.isEmpty());
}

TEST(TranscriptSheet, ACueCutBackByTheNextStillCoversItsLastWord)
{
    // Quick speech: six-letter words 0.3 s apart, five to a line. The first line's hold is cut back to
    // where the second begins, 0.3 s after its last word starts.
    QList<TranscriptWord> words;
    const char *texts[] = { "wordaa", "wordbb", "wordcc", "worddd", "wordee", "wordff", "wordgg" };
    for (int i = 0; i < 7; ++i)
        words.append(word(texts[i], i * 0.3, 0.15));
    const Transcript t = transcriptOf(words);
    const QList<CaptionCue> cues = TranscriptSheet::cuesOf(TranscriptSheet::visibleWords(t, Edits()));
    // The words start at 0, 0.3, 0.6, 0.9 and 1.2 in the first cue, and at 1.5 and 1.8 in the
    // second.
    ASSERT_EQ(cues.size(), 2);
    ASSERT_NEAR(cues[0].end, 1.5, 1e-9);

    // A typo mended in the first word: the same five words at the same times, none doubled.
    const QList<TranscriptWord> out = TranscriptSheet::editedWords(
        t, Edits(), cues, { QStringLiteral("wordAA wordbb wordcc worddd wordee"), cues[1].lines.join(QLatin1Char(' ')) });
    // An eighth word here would mean that "wordee" was both rewritten in its cue and kept as a
    // word outside it.
    ASSERT_EQ(out.size(), 7);
    EXPECT_EQ(out[0].text, QStringLiteral("wordAA"));
    for (int i = 0; i < 7; ++i) {
        // Compared exactly, because timings must be carried over and not computed again.
        EXPECT_EQ(out[i].start, words[i].start) << i;
        EXPECT_EQ(out[i].duration, words[i].duration) << i;
        if (i > 0) {
            EXPECT_EQ(out[i].text, words[i].text) << i;
        }
    }
}

TEST(TranscriptSheet, CutFillerInsideAnEditedCueKeepsItsTimingAndStaysCut)
{
    // "so um then": the "um" is cut by filler removal and not shown.
    const Transcript t = transcriptOf({ word("so", 1.0), word("um", 1.4), word("than", 1.8) });
    Edits edits;
    // The "um" runs from 1.4 to 1.7, inside the cut from 1.35 to 1.75, while its neighbours lie
    // outside it.
    edits.fillerWords.enabled = true;
    edits.fillerWords.appliedCuts = { TimeRange(1.35, 1.75) };
    const QList<CaptionCue> cues = TranscriptSheet::cuesOf(TranscriptSheet::visibleWords(t, edits));
    ASSERT_EQ(cues.size(), 1);
    // A cue may wrap over several lines, so they are joined before comparing.
    EXPECT_EQ(cues[0].lines.join(QLatin1Char(' ')), QStringLiteral("so than"));

    const QList<TranscriptWord> out = TranscriptSheet::editedWords(t, edits, cues, { QStringLiteral("so then") });
    // Two words are typed for the two shown, so both keep their times, and the hidden "um" is
    // merged back between them. Counting it as a shown word would make three against two and
    // spread the timings.
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[0].text, QStringLiteral("so"));
    EXPECT_EQ(out[0].start, 1.0);
    EXPECT_EQ(out[1].text, QStringLiteral("um"));
    // With its start unchanged the word still falls in the applied cut, so the correction can't
    // bring it back into view.
    EXPECT_EQ(out[1].start, 1.4);
    EXPECT_FALSE(out[1].inferred);
    EXPECT_EQ(out[2].text, QStringLiteral("then"));
    EXPECT_EQ(out[2].start, 1.8);
}

// Members are destroyed in reverse order: the host widget goes before the document the sheets
// refer to, and the document before the bundle's files.
struct SheetFixture : ::testing::Test {
    std::unique_ptr<test::BundleFixture> files;
    std::unique_ptr<ProjectDocument> doc;
    QWidget host;
    bool closed = false;

    void SetUp() override
    {
        files = std::make_unique<test::BundleFixture>(10);
        const Transcript t = transcriptOf({ word("helo", 1.0, 0.4), word("world", 1.5, 0.5) });
        // The same transcript goes to the file and, below, into the document, as saving has to
        // change both.
        files->bundle.writeTranscript(t);
        DocumentOptions options;
        // Project writes through this hook do nothing, which leaves the transcript file as the
        // thing under test.
        options.writeProject = [](const ProjectBundle &, const Project &) {};
        doc = std::make_unique<ProjectDocument>(files->bundle, options);
        doc->setTranscript(t);
        host.resize(900, 700);
    }
    // The writer is set through a static call and would otherwise stay in force for later tests.
    void TearDown() override { TranscriptEditorSheet::setWriterForTesting({}); }
    TranscriptEditorSheet *open()
    {
        // Cleared on each opening, so a test that opens a second sheet doesn't see the first one's
        // closing.
        closed = false;
        return new TranscriptEditorSheet(*doc, &host, [this] { closed = true; });
    }
};

TEST_F(SheetFixture, CancelAndUnchangedSaveLeaveTheFileAlone)
{
    const QString path = files->file(QStringLiteral("transcript.json"));
    const QDateTime before = QFileInfo(path).lastModified();
    // A rewrite must get a visibly later modification time; without the pause it could fall within
    // the clock's resolution and go unnoticed.
    QThread::msleep(20);
    TranscriptEditorSheet *sheet = open();
    ASSERT_EQ(sheet->builtRows(), 1);
    sheet->setText(0, QStringLiteral("hello world"));
    sheet->cancel();
    EXPECT_TRUE(closed);
    // A second sheet starts from the document's words, not from the text cancelled above. Saving
    // it unchanged succeeds and closes without touching the file.
    sheet = open();
    EXPECT_TRUE(sheet->save());
    EXPECT_TRUE(closed);
    EXPECT_EQ(QFileInfo(path).lastModified(), before);
    EXPECT_EQ(doc->transcript()->words[0].text, QStringLiteral("helo"));
}

TEST_F(SheetFixture, SaveWritesThenUpdatesTheDocument)
{
    TranscriptEditorSheet *sheet = open();
    sheet->setText(0, QStringLiteral("hello world"));
    EXPECT_TRUE(sheet->save());
    EXPECT_TRUE(closed);
    EXPECT_EQ(doc->transcript()->words[0].text, QStringLiteral("hello"));
    const std::optional<Transcript> onDisk = files->bundle.readTranscript();
    // Stops here if the file can't be read, before the optional is dereferenced.
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->words[0].text, QStringLiteral("hello"));
    EXPECT_EQ(onDisk->words[0].start, 1.0);
}

TEST_F(SheetFixture, FailedWriteKeepsTheSheetAndTheDocumentAsTheyWere)
{
    // Throws in place of writing, so neither the file nor the document may change afterwards.
    TranscriptEditorSheet::setWriterForTesting(
        [](ProjectDocument &, const Transcript &) { throw Error(QStringLiteral("The disk is full.")); });
    TranscriptEditorSheet *sheet = open();
    sheet->setText(0, QStringLiteral("hello world"));
    EXPECT_FALSE(sheet->save());
    EXPECT_FALSE(closed);
    // The message is a fixed sentence followed by the error's own text.
    EXPECT_EQ(sheet->errorText(), QStringLiteral("Couldn't save the transcript. The disk is full."));
    // What was typed stays in the field, so the user can try again without retyping.
    EXPECT_EQ(sheet->texts().value(0), QStringLiteral("hello world"));
    EXPECT_EQ(doc->transcript()->words[0].text, QStringLiteral("helo"));
    EXPECT_EQ(files->bundle.readTranscript()->words[0].text, QStringLiteral("helo"));
    sheet->cancel();
}

TEST_F(SheetFixture, FieldIsARoundedPaddedBox)
{
    TranscriptEditorSheet *sheet = open();
    QPlainTextEdit *field = sheet->field(0);
    ASSERT_NE(field, nullptr);
    const QImage picture = field->grab().toImage();
    // Halfway down, the left edge is straight, clear of the rounded corners.
    const int middle = picture.height() / 2;
    // The padding left of the text is the box's fill, inside its 1-px border; the corner lies outside
    // the rounded box.
    EXPECT_EQ(picture.pixelColor(4, middle).rgb(), Palette::controlFill().rgb());
    EXPECT_EQ(picture.pixelColor(0, middle).rgb(), Palette::controlBorder().rgb());
    EXPECT_NE(picture.pixelColor(0, 0).rgb(), Palette::controlBorder().rgb());
    EXPECT_NE(picture.pixelColor(0, 0).rgb(), Palette::controlFill().rgb());
    sheet->cancel();
}

} // namespace
} // namespace corvelle
