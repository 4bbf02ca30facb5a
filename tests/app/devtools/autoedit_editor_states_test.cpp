// The auto-edit and editor states: the sample transcript, the sample job's file, and two states run on
// a central state made here over a playable project.
#include "app/devtools/autoedit_states.h"
#include "app/devtools/editor_states.h"

#include "app/document/export_center.h"
#include "app/document/player_controller.h"
#include "app/document/project_document.h"
#include "app/state/app_state.h"
#include "app/state/produce_ui.h"
#include "core/storage/project_library.h"
#include "support/media_fixture.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace corvelle {
namespace {

// Pins the sample's content by its size, its second word and its last, so a change to the sample
// data shows up here.
TEST(AutoEditStates, SampleTranscriptWordsAndTimes)
{
    const Transcript t = StateHarness::sampleTranscript();
    ASSERT_EQ(t.words.size(), 16);
    EXPECT_EQ(t.words[1].text, QStringLiteral("um"));
    EXPECT_DOUBLE_EQ(t.words[1].start, 0.5);
    EXPECT_DOUBLE_EQ(t.words[1].duration, 0.3);
    EXPECT_EQ(t.words[15].text, QStringLiteral("simple"));
    // Both checked starts fit half a second per index: 1 × 0.5 = 0.5 and 15 × 0.5 = 7.5.
    EXPECT_DOUBLE_EQ(t.words[15].start, 7.5);
    EXPECT_FALSE(t.source);
    // These counts must change along with the lists whenever a state is added or removed.
    EXPECT_EQ(StateHarness::autoEditStateNames().size(), 7);
    EXPECT_EQ(StateHarness::editorStateNames().size(), 15);
}

// A link waits where the sample file belongs. The writer has to replace the link itself; writing
// through it would change the victim's 7 bytes.
TEST(EditorStates, SampleFileNeverWritesThroughAPlantedLink)
{
    QTemporaryDir dir;
    const QString victim = dir.filePath(QStringLiteral("victim"));
    {
        // The inner scope closes the file, so its bytes are flushed before the size is checked
        // below.
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    const QString path = dir.filePath(QStringLiteral("Onboarding demo.mp4"));
    ASSERT_TRUE(QFile::link(victim, path));
    ASSERT_TRUE(StateHarness::writeSparseFile(path, 48'000'000));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(QFileInfo(path).size(), 48'000'000);
    EXPECT_EQ(QFileInfo(victim).size(), 7);
    // An existing file is replaced by a new one of the same length.
    ASSERT_TRUE(StateHarness::writeSparseFile(path, 48'000'000));
    EXPECT_EQ(QFileInfo(path).size(), 48'000'000);
}

// Relies on exportDemoFolder giving the same path on each call, since the test swaps what lies
// there between calls.
TEST(EditorStates, DemoFolderIsPrivateAndNotALink)
{
    const QString folder = StateHarness::exportDemoFolder();
    ASSERT_FALSE(folder.isEmpty());
    struct stat info {};
    // lstat looks at the entry itself; stat would follow a link and report its target's mode.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    // The mask drops the file type bits, leaving the permissions to compare: full access for the
    // owner and none for others.
    EXPECT_EQ(info.st_mode & 0777, 0700);
    // A link planted in its place is refused.
    QTemporaryDir elsewhere;
    // The real folder has to go first, because QFile::link doesn't replace an existing entry.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    EXPECT_TRUE(StateHarness::exportDemoFolder().isEmpty());
    // This removes the link and not the folder it points to, so the last call finds the place free
    // and can succeed again.
    QFile::remove(folder);
    EXPECT_FALSE(StateHarness::exportDemoFolder().isEmpty());
}

// Opens a media bundle in a temporary folder as the app's document, with a trash service that does
// nothing. A failed ASSERT in SetUp skips the test body, so the tests use the document without
// checking it for null.
class HarnessStates : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppServices services;
        services.arguments = { QStringLiteral("corvelle") };
        services.trash = [](const QString &) {};
        app = std::make_unique<AppState>(services);
        const auto fixture = test::writeMediaBundle(m_dir.filePath(QStringLiteral("Take.corvelle")));
        ASSERT_TRUE(fixture);
        app->open(ProjectBundle(fixture->folder));
        ASSERT_NE(app->document(), nullptr);
    }
    void TearDown() override
    {
        // The app goes first, while the overrides and the bundle's folder still exist. Clearing
        // the overrides then keeps one test's library settings from reaching the next.
        app.reset();
        ProjectLibrary::setDirectoryOverride(std::nullopt);
        ProjectLibrary::setListingOverride(std::nullopt);
    }
    QTemporaryDir m_dir;
    std::unique_ptr<AppState> app;
};

TEST_F(HarnessStates, CaptionsStateSetsMicTranscriptAndAlsoCut)
{
    // A name from outside the auto-edit states is refused with false, before any state has been
    // started.
    EXPECT_FALSE(StateHarness::startAutoEditState(QStringLiteral("tab-export"), *app));
    ASSERT_TRUE(StateHarness::startAutoEditState(QStringLiteral("autoedit-captions"), *app));
    ProjectDocument *doc = app->document();
    // The state finishes after its start call has returned. Only alsoCut is waited for, so the
    // checks below need the other values to be in place by the time it appears.
    ASSERT_TRUE(test::waitUntil([&] { return doc->project().edits.fillerWords.alsoCut == QStringList { QStringLiteral("like") }; }, 30000));
    EXPECT_EQ(doc->project().mainClip()->micFile, QStringLiteral("mic.m4a"));
    EXPECT_TRUE(doc->project().edits.captions.enabled);
    EXPECT_EQ(doc->transcript()->words.size(), 16);
    EXPECT_EQ(doc->speechState(), SpeechState::ready());
    EXPECT_EQ(app->inspectorTab(), InspectorTab::autoEdit);
}

TEST_F(HarnessStates, FailedExportStateAddsItsJobAndOpensTheCard)
{
    ASSERT_TRUE(StateHarness::startEditorState(QStringLiteral("export-failed"), *app));
    ASSERT_TRUE(test::waitUntil([&] { return !app->exports().jobs().isEmpty(); }, 40000));
    const ExportJob *job = app->exports().jobs().last();
    EXPECT_EQ(job->state(), ExportJob::State::failed);
    EXPECT_EQ(job->failureMessage(), QStringLiteral("Encoder error -12903"));
    EXPECT_DOUBLE_EQ(job->progress(), 0.71);
    // The start time is measured against the current clock, so the tolerance absorbs a slow run:
    // 57 to 67 seconds pass.
    EXPECT_NEAR(double(job->startedAt().secsTo(QDateTime::currentDateTime())), 62, 5);
    // Comparing ids ties the open card to this very job, which the open flag alone wouldn't show.
    EXPECT_EQ(app->ui().exportCardJob(), job->id());
    EXPECT_TRUE(app->ui().exportCardOpen());
    EXPECT_EQ(app->inspectorTab(), InspectorTab::exportTab);
}

} // namespace
} // namespace corvelle
