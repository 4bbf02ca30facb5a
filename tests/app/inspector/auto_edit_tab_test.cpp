// The Auto-Edit tab on a real document with a hand-moved clock: the derived texts, the pause list and
// what each control writes, with its undo steps.
#include "app/document/document_fixture.h"
#include "app/inspector/auto_edit_tab.h"
#include "app/inspector/inline_notice.h"
#include "app/ui/accent_switch.h"
#include "app/ui/chips.h"
#include "app/ui/rp_toggle.h"
#include "app/ui/styled_button.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QSettings>

#include <gtest/gtest.h>

namespace corvelle {
namespace {

// Drives the tab through its real widgets, and the AutoEdit helpers directly, then checks the
// texts, the stored project and the undo count. The fixture builds a bundle, a ProjectDocument
// over it and an AutoEditTab over that, so a test must call open() before it touches doc or tab.
// The clock moves only when a test advances it, which decides whether two writes join into one
// undo step. The minimum pause is the exception to this per-test state: it sits in QSettings,
// outside the document, and outlives a test.
void clickChip(MultiChips *chips, int index)
{
    // The point is in the widget's own coordinates, which is what the local position of the events
    // below needs; mapToGlobal supplies the screen position separately.
    const QPointF at = chips->chipRects().value(index).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, chips->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The buttons argument is the state after the event, so the left button is listed as held in
    // the press and no longer in the release.
    QMouseEvent release(QEvent::MouseButtonRelease, at, chips->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers at once and takes no ownership, so the events can live on the stack and
    // the click has been handled when this function returns.
    QCoreApplication::sendEvent(chips, &press);
    QCoreApplication::sendEvent(chips, &release);
}

// The order of the members matters: they are destroyed from the last to the first, so the tab goes
// before the document it points to, and the document before its bundle and clock.
struct AutoEditFixture : ::testing::Test {
    test::ManualClock clock;
    std::unique_ptr<test::BundleFixture> files;
    std::unique_ptr<ProjectDocument> doc;
    std::unique_ptr<AutoEditTab> tab;

    // Other tests leave 5 or another choice behind in the shared settings, so the value is put
    // back before each fixture test.
    void SetUp() override { AutoEdit::setPauseMin(2); }

    // Builds the whole chain anew. The adjust function shapes the project before the document
    // exists, so its changes are the starting state and not undo steps.
    void open(const std::function<void(Project &)> &adjust, const QList<InputEvent> &events = {})
    {
        // The tab holds a plain pointer to the document and has to go first.
        tab.reset();
        doc.reset();
        files = std::make_unique<test::BundleFixture>(10, adjust);
        // The log is written before the document is constructed, so that the document finds it
        // when it opens the bundle. With no events the bundle stays as the fixture made it.
        if (!events.isEmpty())
            files->bundle.writeEvents(EventLog(events));
        DocumentOptions options;
        options.clock = clock.clock();
        // Replaces saving with a function that does nothing, so edits stay in memory.
        options.writeProject = [](const ProjectBundle &, const Project &) {};
        doc = std::make_unique<ProjectDocument>(files->bundle, options);
        tab = std::make_unique<AutoEditTab>();
        tab->setDocument(doc.get());
    }
    // The voice argument has three meanings: nullopt is detection that has not finished, an empty
    // list is detection that heard nothing, and a filled list is the speech found. Needs a project
    // with at least one clip.
    static void withMic(Project &p, std::optional<QList<TimeRange>> voice)
    {
        p.clips[0].micFile = QStringLiteral("mic.m4a");
        p.clips[0].voiceRanges = std::move(voice);
    }
    // Returns how many undo steps the action added. The 5 s jump is longer than the 1.2 s joining
    // window, so the first write of the action cannot melt into a step made earlier.
    qsizetype stepsOf(const std::function<void()> &action)
    {
        clock.advance(5);
        const qsizetype before = doc->undoCount();
        action();
        return doc->undoCount() - before;
    }
};

TEST(AutoEditTexts, CountsAndStatusLines)
{
    EXPECT_EQ(AutoEdit::zoomSubtitle(3, 1), QStringLiteral("3 auto · 1 manual"));
    EXPECT_EQ(AutoEdit::typingSubtitle(1), QStringLiteral("1 typing stretch found"));
    EXPECT_EQ(AutoEdit::typingSubtitle(4), QStringLiteral("4 typing stretches found"));
    // The length is the sum of the ranges, here 3.4 - 1 = 2.4 s.
    EXPECT_EQ(AutoEdit::pauseSummary(false, { TimeRange(1, 3.4) }),
        QStringLiteral("1 pause with no talking or clicking, 2.4s in all"));
    EXPECT_EQ(AutoEdit::pauseSummary(false, {}), QStringLiteral("No pauses left to cut"));
    // The same empty list as above reads differently while detection is running: the first
    // argument wins over the list.
    EXPECT_EQ(AutoEdit::pauseSummary(true, {}), QStringLiteral("Listening for speech…"));
    EXPECT_EQ(AutoEdit::cutButtonText(1), QStringLiteral("Cut 1 pause"));
    EXPECT_EQ(AutoEdit::cutButtonText(4), QStringLiteral("Cut 4 pauses"));
    // With nothing to cut the count is dropped instead of reading "Cut 0 pauses".
    EXPECT_EQ(AutoEdit::cutButtonText(0), QStringLiteral("Cut pauses"));
    EXPECT_EQ(AutoEdit::trimSubtitle(0), QStringLiteral("Starts 0s before you speak, ends 0s after"));
    EXPECT_EQ(AutoEdit::trimSubtitle(0.5), QStringLiteral("Starts 0.5s before you speak, ends 0.5s after"));
    // The count appears only when the state is ready and the second argument is true; the next two
    // lines change one of these each and lose it.
    EXPECT_EQ(AutoEdit::fillerStatus(SpeechState::ready(), true, 3), QStringLiteral("3 found · transcribed on this computer"));
    EXPECT_EQ(AutoEdit::fillerStatus(SpeechState::ready(), false, 3), QStringLiteral("Transcribed on this computer"));
    EXPECT_EQ(AutoEdit::fillerStatus(SpeechState::working(), true, 3), QStringLiteral("Transcribing on this computer…"));
    EXPECT_EQ(AutoEdit::captionStatus(SpeechState::idle()), QStringLiteral("Transcribed on this computer"));
}

TEST(AutoEditTexts, SpeechNoticePerState)
{
    EXPECT_FALSE(AutoEdit::speechNotice(SpeechState::idle(), QStringLiteral("captions")));
    EXPECT_FALSE(AutoEdit::speechNotice(SpeechState::ready(), QStringLiteral("captions")));
    // The second argument is the noun put into the sentence, so one function serves both captions
    // and filler words.
    EXPECT_EQ(AutoEdit::speechNotice(SpeechState::noSpeech(), QStringLiteral("filler words"))->text,
        QStringLiteral("This recording has no voice, so there are no filler words to show."));
    const auto dictation = AutoEdit::speechNotice(SpeechState::needsDictation(), QStringLiteral("captions"));
    EXPECT_TRUE(dictation->text.contains(QStringLiteral("pocketsphinx-en-us")));
    EXPECT_EQ(dictation->button, QStringLiteral("Open system settings"));
    EXPECT_EQ(AutoEdit::speechNotice(SpeechState::denied(), QStringLiteral("captions"))->text,
        QStringLiteral("Allow Wendlow under Speech Recognition in Privacy & Security to use captions."));
    // The failure's own message becomes the text unchanged, under a fixed title and without a
    // button.
    const auto failed = AutoEdit::speechNotice(SpeechState::failed(QStringLiteral("Boom")), QStringLiteral("captions"));
    EXPECT_EQ(failed->title, QStringLiteral("Couldn’t transcribe"));
    EXPECT_EQ(failed->text, QStringLiteral("Boom"));
    EXPECT_TRUE(failed->button.isEmpty());
}

TEST(AutoEditSettings, PauseMinReadsTwoForAnythingButAFiniteNumber)
{
    QSettings settings;
    // The bad values fail in different ways: "3" and true would both convert to a number, so the
    // stored type has to be checked, while NaN is a real double and needs the finite check. The
    // last one is an invalid variant.
    for (const QVariant &bad : { QVariant(QStringLiteral("3")), QVariant(true), QVariant(qQNaN()), QVariant() }) {
        settings.setValue(QStringLiteral("edit.pauseMin"), bad);
        EXPECT_EQ(AutoEdit::pauseMin(), 2.0) << bad.toString().toStdString();
    }
    AutoEdit::setPauseMin(5);
    EXPECT_EQ(AutoEdit::pauseMin(), 5.0);
}

TEST_F(AutoEditFixture, PausesComeFromActivityGapsAndSkipCoveredOnes)
{
    // One click at 5 s splits the recording into a stretch before it and a stretch after it.
    const QList<InputEvent> events { { .t = 5, .type = InputEventType::down, .x = 0.5, .y = 0.5, .button = 0 } };
    // Voice detection finished with nothing heard: the gaps around the one click.
    open([](Project &p) { withMic(p, QList<TimeRange> {}); }, events);
    const QList<TimeRange> gaps = AutoEdit::pausesToCut(doc->project(), doc->events(), 2);
    // Fatal on a wrong size, because the next lines index both gaps.
    ASSERT_EQ(gaps.size(), 2);
    // Strictly less than 5, and strictly greater below: a gap stops short of the click and starts
    // again after it, so the click itself is kept out of the cut.
    EXPECT_LT(gaps[0].end, 5);
    EXPECT_GT(gaps[1].start, 5);

    // No activity either: the whole trimmed range, also with the trim's ends reversed.
    Project p = doc->project();
    // The ends are swapped on a copy of the project, so the document is untouched. The result must
    // still lie within 2 to 8.
    p.edits.trimStart = 8;
    p.edits.trimEnd = 2;
    const QList<TimeRange> whole = AutoEdit::pausesToCut(p, EventLog(), 2);
    ASSERT_EQ(whole.size(), 1);
    EXPECT_GE(whole[0].start, 2);
    EXPECT_LE(whole[0].end, 8);

    // A cut 0.005 s short at both ends covers it; one 0.02 s short does not.
    p.edits.cuts = { TimeRange(whole[0].start + 0.005, whole[0].end - 0.005) };
    EXPECT_TRUE(AutoEdit::pausesToCut(p, EventLog(), 2).isEmpty());
    // Only the start is short this time, so a single uncovered end is enough to keep the pause in
    // the list.
    p.edits.cuts = { TimeRange(whole[0].start + 0.02, whole[0].end) };
    EXPECT_EQ(AutoEdit::pausesToCut(p, EventLog(), 2).size(), 1);

    // No voice detection yet: nothing, and the tab says it is listening.
    p.clips[0].voiceRanges.reset();
    EXPECT_TRUE(AutoEdit::pausesToCut(p, EventLog(), 2).isEmpty());
}

TEST_F(AutoEditFixture, PauseSectionFollowsPauseMinAndCutsTheShownList)
{
    // Speech at 0-1, 4-5 and 8-10: two 3-s pauses.
    open([](Project &p) { withMic(p, QList<TimeRange> { { 0, 1 }, { 4, 5 }, { 8, 10 } }); });
    // The tab is not on screen yet, so isVisible() would be false for all its children;
    // isVisibleTo() asks whether the child would show once the tab does.
    EXPECT_FALSE(tab->pausesNotice()->isVisibleTo(tab.get()));
    // The gaps lie at 1-4 and 5-8.
    ASSERT_EQ(tab->shownPauses().size(), 2);
    EXPECT_TRUE(tab->cutButton()->isEnabled());
    EXPECT_EQ(tab->cutButton()->label().title, QStringLiteral("Cut 2 pauses"));

    // The "5s" chip: the shared default changes, the project does not.
    tab->resize(320, 2000);
    tab->show();
    const qsizetype steps = doc->undoCount();
    // With a minimum of 5 s neither 3-s pause is long enough, so the list empties and the button
    // loses both its count and its enabled state.
    clickChip(tab->pauseChips(), 3);
    EXPECT_EQ(AutoEdit::pauseMin(), 5.0);
    EXPECT_EQ(doc->undoCount(), steps);
    EXPECT_EQ(tab->pauseSummaryText(), QStringLiteral("No pauses left to cut"));
    EXPECT_EQ(tab->cutButton()->label().title, QStringLiteral("Cut pauses"));
    EXPECT_FALSE(tab->cutButton()->isEnabled());

    clickChip(tab->pauseChips(), 1);
    // Copied before the click, since the cut empties the tab's own list.
    const QList<TimeRange> shown = tab->shownPauses();
    tab->cutButton()->click();
    EXPECT_EQ(doc->project().edits.cuts, shown);
    EXPECT_EQ(tab->pauseSummaryText(), QStringLiteral("No pauses left to cut"));
}

TEST_F(AutoEditFixture, WithoutMicrophoneTheSpeechPartsGiveWayToNotices)
{
    // The sections are switched on but no microphone file is set, so what is hidden below is
    // hidden for lack of a voice and not because its switch is off.
    open([](Project &p) {
        p.edits.fillerWords.enabled = true;
        p.edits.captions.enabled = true;
        p.edits.deadAir.enabled = true;
        p.edits.typingSpeedUp.enabled = true;
    });
    EXPECT_TRUE(tab->pausesNotice()->isVisibleTo(tab.get()));
    EXPECT_FALSE(tab->pauseControls()->isVisibleTo(tab.get()));
    EXPECT_FALSE(tab->keepSpeechToggle()->isVisibleTo(tab.get()));
    // The speed-up for typing does not depend on a voice, so its row stays while the speech toggle
    // beside it goes.
    EXPECT_TRUE(tab->speedRow()->isVisibleTo(tab.get()));
    // The tab's wording here ends in "to cut", unlike the "to show" that speechNotice() gives for
    // the same state.
    EXPECT_EQ(tab->fillerNotice()->notice()->text,
        QStringLiteral("This recording has no voice, so there are no filler words to cut."));
    EXPECT_FALSE(tab->alsoCutRow()->isVisibleTo(tab.get()));
    EXPECT_EQ(tab->trimNotice()->notice()->text, QStringLiteral("This recording has no voice to anchor the trim on."));
    EXPECT_EQ(tab->captionsNotice()->notice()->text,
        QStringLiteral("This recording has no voice, so there are no captions to show."));
    // The look of captions can still be set without a voice; only the transcript row goes, having
    // nothing to edit.
    EXPECT_TRUE(tab->captionControls()->isVisibleTo(tab.get()));
    EXPECT_FALSE(tab->editTranscriptRow()->isVisibleTo(tab.get()));
    // No clicks in the log.
    EXPECT_EQ(tab->clickCount(), 0);
    EXPECT_TRUE(tab->clickNotice()->isVisibleTo(tab.get()));
}

TEST_F(AutoEditFixture, UndoStepsPerControl)
{
    // The last argument of ZoomSegment marks the automatic one, so the project starts with one
    // zoom of each sort.
    open([](Project &p) {
        withMic(p, QList<TimeRange> { { 1, 9 } });
        p.edits.deadAir.enabled = true;
        p.edits.captions.enabled = true;
        p.edits.zooms = { ZoomSegment(1, 2, 2, Point { 0.5, 0.5 }, false, true),
            ZoomSegment(4, 5, 2, Point { 0.5, 0.5 }, false, false) };
    });
    EXPECT_EQ(tab->zoomToggle()->subtitle(), QStringLiteral("1 auto · 1 manual"));
    // Off: the flag, then the auto zoom goes; the manual one stays.
    EXPECT_EQ(stepsOf([&] { tab->zoomToggle()->toggle()->click(); }), 2);
    EXPECT_EQ(doc->project().edits.autoZoom.enabled, false);
    EXPECT_EQ(tab->zoomToggle()->subtitle(), QStringLiteral("0 auto · 1 manual"));

    // Padding 0: stored, then the trim re-applied.
    EXPECT_EQ(stepsOf([&] { clickChip(tab->paddingChips(), 0); }), 2);
    // Refreshed by hand, so that the text read next does not depend on when the tab updates
    // itself.
    tab->refresh();
    EXPECT_EQ(tab->trimToggle()->subtitle(), QStringLiteral("Starts 0s before you speak, ends 0s after"));

    // Four caption changes under 1.2 s apart are one step; a pause of 1.2 s starts another.
    const qsizetype before = doc->undoCount();
    clock.advance(5);
    // The first three changes go straight to the document under "edits.cap" and the fourth through
    // the switch. They fall at 0, 0.5, 1.0 and 1.5 s, more than 1.2 s in total, so the window runs
    // from the latest write, not from the first. Joining also proves that the switch writes with
    // the same key.
    doc->editEdits(QStringLiteral("edits.cap"), [](Edits &e) { e.captions.position = VerticalSide::top; });
    clock.advance(0.5);
    doc->editEdits(QStringLiteral("edits.cap"), [](Edits &e) { e.captions.oneWord = true; });
    clock.advance(0.5);
    doc->editEdits(QStringLiteral("edits.cap"), [](Edits &e) { e.captions.style = QStringLiteral("Title"); });
    clock.advance(0.5);
    tab->captionsToggle()->toggle()->click();
    EXPECT_EQ(doc->undoCount() - before, 1);
    // Exactly 1.2 s is already outside the window.
    clock.advance(1.2);
    tab->captionsToggle()->toggle()->click();
    EXPECT_EQ(doc->undoCount() - before, 2);
}

TEST_F(AutoEditFixture, WordsAtOnceReadsOneWordFirstAndWritesBothFlags)
{
    // Both flags on is a contradictory state; oneWord takes precedence when it is read.
    open([](Project &p) {
        p.edits.captions.enabled = true;
        p.edits.captions.oneWord = true;
        p.edits.captions.twoLines = true;
    });
    EXPECT_EQ(AutoEdit::wordsAtOnce(doc->project().edits.captions), 1);
    // Choosing "2 lines" clears oneWord.
    tab->resize(320, 2000);
    tab->show();
    // twoLines was already true, so the visible change is oneWord going off; checking both shows
    // that neither is merely toggled.
    clickChip(tab->wordsChips(), 2);
    EXPECT_FALSE(doc->project().edits.captions.oneWord);
    EXPECT_TRUE(doc->project().edits.captions.twoLines);
}

} // namespace
} // namespace corvelle
