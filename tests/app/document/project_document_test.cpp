/*
 * Checks how a project document groups edits into undo steps, signals its changes, keeps its
 * selection and timeline key, and saves itself to its bundle. Tests of grouping set the time
 * between edits with a ManualClock, while tests of saving let real time pass with spin() or
 * waitUntil(). Some saving tests replace the write function through DocumentOptions to count, slow
 * down or time the writes. A BundleFixture provides the starting project, and its onDisk() shows
 * what a save has really left in the file.
 */
#include "document_fixture.h"

#include "core/model/errors.h"
#include "core/model/recording_timeline.h"
#include "support/storage_fixtures.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <mutex>
#include <thread>

using namespace corvelle;
using namespace corvelle::test;

namespace {

// The tests that use this declare the clock before the document, so the clock is still there while
// the document is destroyed.
DocumentOptions manualOptions(const ManualClock &clock)
{
    DocumentOptions options;
    options.clock = clock.clock();
    return options;
}

// Changes one plain number through mutate(), so a test controls both the coalescing key and
// whether the project changes at all. With nullopt as the key the edit joins no other, however
// close they are.
void setCursorSize(ProjectDocument &document, const std::optional<QString> &key, double size)
{
    document.mutate(key, [size](Project &p) { p.cursor.size = size; });
}

} // namespace

TEST(ProjectDocument, CoalescesEditsOfOneKeyWithinTheSlidingWindow)
{
    struct Case {
        const char *name;
        QList<std::pair<const char *, double>> edits; // key (nullptr: none), seconds after the previous edit
        qsizetype steps;
    };
    // The window is measured from the previous edit, not from the first: ten edits 0.5 s apart
    // span 4.5 s and still make one step, while a single gap of 1.2 s splits two. A, B, A makes
    // three steps because an edit can join only the step directly before it, not an older one with
    // its key.
    const QList<Case> cases {
        { "same key 1.0 s apart", { { "cursor.size", 0 }, { "cursor.size", 1.0 } }, 1 },
        { "same key 1.2 s apart", { { "cursor.size", 0 }, { "cursor.size", 1.2 } }, 2 },
        { "ten edits 0.5 s apart",
            { { "k", 0 }, { "k", 0.5 }, { "k", 0.5 }, { "k", 0.5 }, { "k", 0.5 }, { "k", 0.5 }, { "k", 0.5 },
                { "k", 0.5 }, { "k", 0.5 }, { "k", 0.5 } },
            1 },
        { "no key 10 ms apart", { { nullptr, 0 }, { nullptr, 0.01 }, { nullptr, 0.01 } }, 3 },
        { "A, B, A", { { "A", 0 }, { "B", 0.1 }, { "A", 0.1 } }, 3 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BundleFixture fixture;
        ManualClock clock;
        ProjectDocument document(fixture.bundle, manualOptions(clock));
        double size = 1;
        // The size grows by 0.1 with each edit (1.1, 1.2 and so on), so no edit repeats the value
        // before it and gets dropped as no change.
        for (const auto &[key, after] : c.edits) {
            clock.advance(after);
            setCursorSize(document, key ? std::optional(QString::fromLatin1(key)) : std::nullopt, size += 0.1);
        }
        EXPECT_EQ(document.undoCount(), c.steps);
        // However the edits were grouped, undoing all steps must end at the fixture's project, so
        // a coalesced step has to keep the state from before its first edit.
        while (document.canUndo())
            document.undo();
        EXPECT_EQ(document.project(), fixture.project);
    }
}

TEST(ProjectDocument, EditThatChangesNothingRecordsNothingAndKeepsTheCoalescingRun)
{
    BundleFixture fixture;
    ManualClock clock;
    ProjectDocument document(fixture.bundle, manualOptions(clock));
    setCursorSize(document, QStringLiteral("k"), 2);
    int scenes = 0;
    // Connected after the first edit, so the one signal expected below belongs to the edit to 3;
    // the equal edit sends none.
    QObject::connect(&document, &ProjectDocument::sceneChanged, [&scenes] { ++scenes; });
    clock.advance(1.0);
    setCursorSize(document, QStringLiteral("k"), 2); // equal: must not renew the window
    clock.advance(1.0);
    setCursorSize(document, QStringLiteral("k"), 3);
    EXPECT_EQ(scenes, 1);
    // The edit to 3 comes 2.0 s after the last real change. Had the equal edit at 1.0 s renewed
    // the window, the gap would be 1.0 s and there would be a single step.
    EXPECT_EQ(document.undoCount(), 2);
}

TEST(ProjectDocument, KeepsTheLatestTwoHundredStepsAndUndoRedoAllRestoresEachState)
{
    BundleFixture fixture;
    ManualClock clock;
    ProjectDocument document(fixture.bundle, manualOptions(clock));
    // The entry states[i] is the project after i edits, and states[0] is the untouched one, so 201
    // edits give 202 entries.
    QList<QByteArray> states { json(document.project()) };
    for (int i = 1; i <= 201; ++i) {
        setCursorSize(document, std::nullopt, 1 + i * 0.01);
        states.append(json(document.project()));
    }
    EXPECT_EQ(document.undoCount(), ProjectDocument::undoLimit);
    // The 201st edit pushed out the oldest step, the one that led back to states[0]. The 200 undos
    // therefore go from states[201] down to states[1] and stop there.
    for (int i = 200; i >= 1; --i) {
        document.undo();
        ASSERT_EQ(json(document.project()), states[i]) << i;
    }
    EXPECT_FALSE(document.canUndo());
    EXPECT_EQ(document.redoCount(), 200);
    // Redo starts from states[1], so its first result is states[2].
    for (int i = 2; i <= 201; ++i) {
        document.redo();
        ASSERT_EQ(json(document.project()), states[i]) << i;
    }
    EXPECT_FALSE(document.canRedo());
}

TEST(ProjectDocument, UndoOnAFreshDocumentPublishesNothingAndAnEditAfterUndoStartsANewStep)
{
    BundleFixture fixture;
    ManualClock clock;
    ProjectDocument document(fixture.bundle, manualOptions(clock));
    // One counter serves both signals, so a zero shows that neither was sent.
    int published = 0;
    QObject::connect(&document, &ProjectDocument::projectChanged, [&published] { ++published; });
    QObject::connect(&document, &ProjectDocument::sceneChanged, [&published] { ++published; });
    document.undo();
    document.redo();
    EXPECT_EQ(published, 0);

    // The clock stands still, so these two edits form one step and the single undo goes back past
    // both.
    setCursorSize(document, QStringLiteral("k"), 2);
    setCursorSize(document, QStringLiteral("k"), 3);
    document.undo();
    EXPECT_TRUE(document.canRedo());
    // By key and time alone this edit would join the run before it. The undo has to end that run:
    // the edit becomes a step of its own and empties the redo stack, which leaves one step to
    // undo.
    setCursorSize(document, QStringLiteral("k"), 4); // same key right after the undo
    EXPECT_FALSE(document.canRedo());
    EXPECT_EQ(document.undoCount(), 1);
    document.undo();
    EXPECT_EQ(document.project(), fixture.project);
}

TEST(ProjectDocument, SelectionIsClearedWhenItsItemGoesAndNeverRestored)
{
    BundleFixture fixture;
    ProjectDocument document(fixture.bundle);
    // Inserting a zoom also selects it. The undo takes the zoom away and the selection with it,
    // and the redo brings back the zoom alone.
    document.insertZoomSegment(2.0, 5.0);
    ASSERT_TRUE(document.selection());
    EXPECT_EQ(document.selection()->kind, TimelineSelection::Kind::zoom);
    document.undo();
    EXPECT_FALSE(document.selection());
    document.redo();
    EXPECT_FALSE(document.selection());

    document.addCut(3.5, 6);
    // A selected cut is known by its range. Once the next cut merges with it there is no cut from
    // 3.5 to 6 left, so the selection has nothing to refer to.
    document.setSelection(TimelineSelection::cut(TimeRange(3.5, 6)));
    document.addCut(6, 7); // merges into [3.5, 7]
    EXPECT_FALSE(document.selection());

    // A range selection belongs to no item, so neither a cut inside it nor the removal of all cuts
    // may clear it.
    document.setSelection(TimelineSelection::range(TimeRange(1, 2)));
    document.addCut(1.5, 1.8);
    document.restoreAllCuts();
    EXPECT_EQ(document.selection(), TimelineSelection::range(TimeRange(1, 2)));
}

TEST(ProjectDocument, OpensARecordingTakeAsRecoveredAndLeavesTheFileUntilTheFirstSave)
{
    BundleFixture fixture(10, [](Project &p) { p.status = ProjectStatus::recording; });
    {
        ProjectDocument document(fixture.bundle);
        EXPECT_EQ(document.project().status, ProjectStatus::recovered);
        // Gives a delayed save time to run, had opening the project scheduled one.
        spin(800);
        EXPECT_EQ(fixture.onDisk().status, ProjectStatus::recording);
        // No edit was made, but the status in memory differs from the one in the file, and that is
        // enough for a write.
        document.saveNow();
    }
    EXPECT_EQ(fixture.onDisk().status, ProjectStatus::recovered);
}

TEST(ProjectDocument, OpeningAMissingOrBrokenProjectThrowsAndWritesNothing)
{
    QTemporaryDir folder;
    const ProjectBundle missing(QDir(folder.path()).filePath(QStringLiteral("Gone.corvelle")));
    // The folder exists and is empty, so the error is about project.json and not about the bundle.
    // It must still be empty after the failed opening.
    QDir().mkpath(missing.url);
    try {
        ProjectDocument document(missing);
        FAIL() << "opened a bundle without project.json";
    } catch (const Error &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Gone.corvelle has no project.json."));
    }
    EXPECT_TRUE(QDir(missing.url).isEmpty());

    BundleFixture broken;
    QFile file(broken.file(QStringLiteral("project.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // This is well-formed JSON with a number where the project holds a list of clips, so reading
    // the project has to fail, not just parsing the text.
    file.write("{\"clips\": 7}");
    file.close();
    EXPECT_THROW(ProjectDocument document(broken.bundle), Error);
    // The wait lets a save left behind by the failed constructor show itself before the bytes are
    // compared.
    spin(700);
    QFile again(broken.file(QStringLiteral("project.json")));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("{\"clips\": 7}"));
}

TEST(ProjectDocument, DebouncedSaveWritesOnlyTheNewestSnapshotOffTheGuiThread)
{
    BundleFixture fixture;
    struct Write {
        double cursorSize;
        qint64 atMs;
        bool onGuiThread;
    };
    // The write function appends to the list on another thread while the test reads it on this
    // one, so both take the lock.
    std::mutex lock;
    QList<Write> writes;
    QElapsedTimer since;
    DocumentOptions options;
    const std::thread::id gui = std::this_thread::get_id();
    options.writeProject = [&](const ProjectBundle &bundle, const Project &project) {
        bundle.writeProject(project);
        std::lock_guard guard(lock);
        writes.append({ project.cursor.size, since.elapsed(), std::this_thread::get_id() == gui });
    };
    ProjectDocument document(fixture.bundle, options);
    since.start();
    setCursorSize(document, std::nullopt, 2);
    EXPECT_TRUE(document.saving());
    // The second edit comes before the first save is due and starts the delay again. The one write
    // therefore holds 3, and it comes no earlier than 900 ms after the start, which is at least
    // 600 ms after that edit.
    spin(300);
    setCursorSize(document, std::nullopt, 3);
    ASSERT_TRUE(waitUntil([&] { return !document.saving(); }));
    // Leaves time for a second, unwanted write to arrive before the writes are counted.
    spin(200);
    // Declared after the document and so released before the document's destructor runs, which
    // keeps a write at closing from waiting for this lock forever.
    std::lock_guard guard(lock);
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[0].cursorSize, 3);
    EXPECT_GE(writes[0].atMs, 900);
    EXPECT_FALSE(writes[0].onGuiThread);
    EXPECT_EQ(fixture.onDisk().cursor.size, 3);
}

TEST(ProjectDocument, SaveNowWaitsForTheWriteInFlightSoTheNewestProjectStays)
{
    BundleFixture fixture;
    std::atomic<bool> slowStarted = false;
    DocumentOptions options;
    options.saveDelay = std::chrono::milliseconds(10);
    options.writeProject = [&](const ProjectBundle &bundle, const Project &project) {
        // Only the first snapshot is slow. Its 400 ms are meant to keep it in flight while the
        // next edit and saveNow() run.
        if (project.cursor.size == 2) {
            slowStarted = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
        bundle.writeProject(project);
    };
    ProjectDocument document(fixture.bundle, options);
    setCursorSize(document, std::nullopt, 2);
    // Without this wait the edit to 5 could replace the snapshot of 2 before its write had begun,
    // and nothing would be in flight.
    ASSERT_TRUE(waitUntil([&] { return slowStarted.load(); }));
    setCursorSize(document, std::nullopt, 5);
    // If this wrote 5 at once, the sleeping write would wake later and put 2 over it.
    document.saveNow();
    EXPECT_FALSE(document.saving());
    EXPECT_EQ(fixture.onDisk().cursor.size, 5);
    spin(600); // the slow write's report arrives late and must not count
    EXPECT_FALSE(document.saving());
    EXPECT_EQ(fixture.onDisk().cursor.size, 5);
}

TEST(ProjectDocument, FailedWritesPublishTheirErrorUntilAGoodWriteClearsIt)
{
    BundleFixture fixture;
    ProjectDocument document(fixture.bundle, [] {
        DocumentOptions options;
        options.saveDelay = std::chrono::milliseconds(20);
        return options;
    }());
    ASSERT_TRUE(QFile::remove(fixture.file(QStringLiteral("project.json"))));
    // A folder in the file's place makes the write fail without any change of permissions, which
    // would not stop a test that runs as root.
    ASSERT_TRUE(QDir().mkpath(fixture.file(QStringLiteral("project.json"))));
    setCursorSize(document, std::nullopt, 2);
    ASSERT_TRUE(waitUntil([&] { return !document.saving(); }));
    // Saving ends after a failed write too, so only the error tells failure from success.
    EXPECT_FALSE(document.saveError().isEmpty());
    document.undo(); // editing goes on
    EXPECT_EQ(document.project().cursor.size, fixture.project.cursor.size);

    ASSERT_TRUE(QDir(fixture.file(QStringLiteral("project.json"))).removeRecursively());
    document.redo(); // the next change retries
    // An empty error is taken as proof that the new write has landed, so the file is read straight
    // after.
    ASSERT_TRUE(waitUntil([&] { return document.saveError().isEmpty(); }));
    EXPECT_EQ(fixture.onDisk().cursor.size, 2);
}

TEST(ProjectDocument, AScheduledSaveIsStillWrittenWhenTheDocumentCloses)
{
    BundleFixture fixture;
    {
        // The document closes right after the edit, while its save is still waiting for the delay.
        // The destructor must write and finish before it returns, because the file is read
        // immediately afterwards.
        ProjectDocument document(fixture.bundle);
        setCursorSize(document, std::nullopt, 4);
    }
    EXPECT_EQ(fixture.onDisk().cursor.size, 4);
}

TEST(ProjectDocument, WritesOnlyWhenTheProjectDiffersFromTheFile)
{
    BundleFixture fixture;
    const QString path = fixture.file(QStringLiteral("project.json"));
    const QDateTime old = QDateTime::currentDateTime().addDays(-2);
    // With a time two days back, even a rewrite of identical content would show in the
    // modification time.
    setModified(path, old);
    std::atomic<int> writes = 0;
    DocumentOptions options;
    options.saveDelay = std::chrono::milliseconds(10);
    options.writeProject = [&](const ProjectBundle &bundle, const Project &project) {
        bundle.writeProject(project);
        ++writes;
    };
    {
        ProjectDocument document(fixture.bundle, options);
        document.saveNow(); // what closing the document or quitting does
    }
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(QFileInfo(path).lastModified(), old);

    ProjectDocument document(fixture.bundle, options);
    setCursorSize(document, std::nullopt, 2);
    document.saveNow();
    // The file already holds this project after the first call, so the second writes nothing and
    // the count stays at one.
    document.saveNow();
    EXPECT_EQ(writes, 1);
    setCursorSize(document, std::nullopt, 2); // no change
    document.undo(); // back to the first state, which the file no longer holds
    ASSERT_TRUE(waitUntil([&] { return !document.saving(); }));
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(fixture.onDisk(), fixture.project);
}

TEST(TimelineKey, ChangesWithTimingTracksAndFilesOnly)
{
    BundleFixture fixture;
    ProjectDocument document(fixture.bundle);
    const QString initial = document.timelineKey();
    EXPECT_EQ(initial, timelineKey(*document.scene()));

    // Zooms, volume and padding alter the picture or the loudness but no timing, track or file, so
    // the key has to stay the same.
    document.insertZoomSegment(1, 4);
    document.setMicVolume(50);
    document.editLook(std::nullopt, [](Look &look) { look.padding = 0.2; });
    EXPECT_EQ(document.timelineKey(), initial);

    // These run one after another on the same document, so each key is compared with the one just
    // before it and not with the initial key.
    const QList<std::pair<const char *, std::function<void()>>> changes {
        { "cut", [&] { document.addCut(1, 2); } },
        { "trim", [&] { document.dragTrim(false, 0, 10, -1, 10); } },
        { "speed", [&] { document.addSpeedSegment(3, 5, 2); } },
        { "noise reduction", [&] { document.applyNoiseReduction(true); } },
        { "aspect", [&] { document.setCanvasAspect(CanvasAspect::square); } },
        { "microphone file", [&] { document.demoSetMicFile(); } },
        { "screen file",
            [&] { document.mutate(std::nullopt, [](Project &p) { p.clips[0].screenFile = QStringLiteral("other.mov"); }); } },
    };
    QString previous = document.timelineKey();
    for (const auto &[name, change] : changes) {
        change();
        EXPECT_NE(document.timelineKey(), previous) << name;
        // The key kept across edits is the one the scene gives afresh.
        EXPECT_EQ(document.timelineKey(), timelineKey(*document.scene())) << name;
        previous = document.timelineKey();
    }
    // Going back through all the steps must give the first key again: it depends on the project's
    // state and not on how many edits led there.
    while (document.canUndo())
        document.undo();
    EXPECT_EQ(document.timelineKey(), initial);
    EXPECT_EQ(document.timelineKey(), timelineKey(*document.scene()));
}

// The undo and redo states are signalled on every change, for each kind of edit: the menu items and the
// timeline buttons follow these signals alone.
TEST(ProjectDocument, EveryKindOfEditSignalsUndoAndRedo)
{
    const QUuid callout = QUuid::createUuid();
    // Put into the project before the document opens, so the callout case can move it as its first
    // and only edit.
    const auto withCallout = [callout](Project &p) {
        p.edits.callouts.append(Callout(callout, CalloutKind::text, 1, 3, Rect { 0.1, 0.1, 0.2, 0.1 },
            QStringLiteral("Hi"), std::nullopt, std::nullopt));
    };
    struct Case {
        const char *name;
        std::function<void(ProjectDocument &)> edit;
    };
    const Case cases[] = {
        { "cut", [](ProjectDocument &d) { d.addCut(2, 3); } },
        { "speed", [](ProjectDocument &d) { d.addSpeedChange(1, 2, 2); } },
        { "zoom", [](ProjectDocument &d) { d.insertZoomSegment(4, 6); } },
        { "layout", [](ProjectDocument &d) { d.addLayoutChange(5); } },
        { "callout move",
            [callout](ProjectDocument &d) {
                d.updateCallout(QStringLiteral("callout.") + callout.toString(QUuid::WithoutBraces).toUpper(), callout,
                    [](Callout &c) { c.rect.x = 0.4; });
            } },
        { "rename", [](ProjectDocument &d) { d.renameProject(QStringLiteral("Renamed")); } },
        { "look change", [](ProjectDocument &d) { d.editLook(std::nullopt, [](Look &look) { look.padding += 0.05; }); } },
    };
    // Each case has its own bundle and document, so both stacks start empty and the first signals
    // belong to the edit under test.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BundleFixture fixture(10, withCallout);
        ManualClock clock;
        ProjectDocument document(fixture.bundle, manualOptions(clock));
        // Keeping the values in order, and not just a count, shows a missing, repeated or wrong
        // signal.
        QList<bool> undoSignals;
        QList<bool> redoSignals;
        QObject::connect(&document, &ProjectDocument::canUndoChanged, [&](bool on) { undoSignals.append(on); });
        QObject::connect(&document, &ProjectDocument::canRedoChanged, [&](bool on) { redoSignals.append(on); });
        const QByteArray before = json(document.project());

        c.edit(document);
        const QByteArray edited = json(document.project());
        // An edit without effect would record no step and send no signal, so the checks below need
        // a real change.
        ASSERT_NE(edited, before);
        EXPECT_EQ(undoSignals, QList<bool>{ true });
        EXPECT_TRUE(redoSignals.isEmpty());

        document.undo();
        // Saving after each step compares the file as well, so undo and redo are shown to reach
        // the disk.
        document.saveNow();
        EXPECT_EQ(json(fixture.onDisk()), before);
        EXPECT_EQ(undoSignals, (QList<bool>{ true, false }));
        EXPECT_EQ(redoSignals, QList<bool>{ true });

        document.redo();
        document.saveNow();
        EXPECT_EQ(json(fixture.onDisk()), edited);
        EXPECT_EQ(undoSignals, (QList<bool>{ true, false, true }));
        EXPECT_EQ(redoSignals, (QList<bool>{ true, false }));

        // A new edit after an undo empties the redo stack: signalled too.
        document.undo();
        clock.advance(2);
        setCursorSize(document, std::nullopt, 2.5);
        EXPECT_FALSE(document.canRedo());
        // In order: the first undo gave true, the redo false, the second undo true, and the new
        // edit false.
        EXPECT_EQ(redoSignals, (QList<bool>{ true, false, true, false }));
        EXPECT_EQ(undoSignals.last(), true);
    }
}
