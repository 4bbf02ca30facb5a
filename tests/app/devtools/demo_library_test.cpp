/*
 * Builds the sample library in temporary folders and reads it back through the same listing code
 * that serves real projects. Installing fills or empties the folder and points the listing at it,
 * which is state shared by the whole process, so the first test clears that override when it ends.
 * The second test shows the refusal that protects a folder with other content, and the last one
 * checks the poster painter by itself.
 */
#include "app/devtools/demo_library.h"

#include "core/storage/clip_library.h"
#include "core/storage/project_library.h"
#include "core/model/recording_timeline.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace corvelle {
namespace {

// Keeps the order of the listing, so comparing the result also checks the sorting. Bundles whose
// project can't be read are left out.
QStringList projectNames(const QString &folder)
{
    QStringList names;
    for (const ProjectBundle &bundle : ProjectLibrary::listBundles(folder)) {
        if (const auto project = ProjectLibrary::tryReadProject(bundle))
            names << project->name;
    }
    return names;
}

TEST(DemoLibrary, BuildsTheSampleLibraryNewestFirst)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("demo"));
    ASSERT_TRUE(StateHarness::installDemoLibrary(false, folder));
    // Only the listing moves to the sample library: takes and imports still go to the user's folder.
    EXPECT_EQ(ProjectLibrary::listingDirectory(), folder);
    EXPECT_FALSE(ProjectLibrary::directoryOverride().has_value());
    EXPECT_EQ(ProjectLibrary::defaultDirectory(), ProjectLibrary::moviesDirectory());
    const QStringList expected = {QStringLiteral("Onboarding demo"), QStringLiteral("Invoice walkthrough"),
                                  QStringLiteral("Settings tour"), QStringLiteral("Export basics"),
                                  QStringLiteral("Team invite flow"), QStringLiteral("Reports deep dive"),
                                  QStringLiteral("Quick start"), QStringLiteral("Billing FAQ")};
    EXPECT_EQ(projectNames(folder), expected);

    const QList<ClipEntry> clips = ClipLibrary::entries(folder);
    EXPECT_EQ(clips.size(), 13);
    QStringList unused;
    for (const ClipEntry &entry : clips) {
        if (entry.isUnused())
            unused << entry.name;
        if (entry.name == QLatin1String("Login screen")) {
            EXPECT_EQ(entry.usedIn.size(), 2);
        }
    }
    // The order of the clips doesn't matter here, just which of them no project uses.
    unused.sort();
    EXPECT_EQ(unused, QStringList({QStringLiteral("Bug repro"), QStringLiteral("Pricing page"), QStringLiteral("Webcam intro")}));

    const Project onboarding = ProjectLibrary::listBundles(folder).first().readProject();
    EXPECT_EQ(onboarding.clips.size(), 3);
    EXPECT_DOUBLE_EQ(onboarding.clips.first().duration, 151);
    // The first clip gives 151, so the other two must add 117.
    EXPECT_DOUBLE_EQ(combinedDuration(onboarding), 268);
    const QImage poster(ProjectLibrary::listBundles(folder).first().url + QStringLiteral("/thumbnail.jpg"));
    EXPECT_EQ(poster.size(), QSize(480, 270));
    // JPEG is lossy, so the red channel may be up to 11 away from 0x3B, which is 59.
    EXPECT_LT(qAbs(poster.pixelColor(2, 2).red() - 0x3B), 12); // start colour at the top left

    // Rebuilding gives one copy of each project, without numbered names.
    ASSERT_TRUE(StateHarness::installDemoLibrary(false, folder));
    EXPECT_EQ(projectNames(folder), expected);

    // With true the same folder is emptied and stays empty; that is allowed because the earlier
    // calls made it.
    ASSERT_TRUE(StateHarness::installDemoLibrary(true, folder));
    EXPECT_TRUE(projectNames(folder).isEmpty());
    EXPECT_TRUE(ClipLibrary::entries(folder).isEmpty());
    // The override outlives this test, and the next one expects to find none.
    ProjectLibrary::setListingOverride(std::nullopt);
}

TEST(DemoLibrary, NeverEmptiesAFolderThatIsNotItsOwn)
{
    QTemporaryDir dir;
    const QString user = dir.filePath(QStringLiteral("user"));
    QDir().mkpath(user);
    // One file that the sample library didn't put there is enough for the folder to be refused.
    QFile keep(user + QStringLiteral("/keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    EXPECT_FALSE(StateHarness::installDemoLibrary(false, user));
    EXPECT_TRUE(QFile::exists(user + QStringLiteral("/keep.txt")));

    // The link leads to the same folder, and this call asks for an empty library, so following the
    // link would delete keep.txt.
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(user, link));
    EXPECT_FALSE(StateHarness::installDemoLibrary(true, link));
    EXPECT_TRUE(QFile::exists(user + QStringLiteral("/keep.txt")));
    // A refused install must not move the listing either.
    EXPECT_FALSE(ProjectLibrary::listingOverride().has_value());
}

} // namespace
} // namespace corvelle

// The gradient runs at −45°: a colour depends on x + y only, from the start colour at the top-left
// corner to the end colour at the bottom-right one.
TEST(DemoLibrary, PosterGradientRunsAlongMinus45Degrees)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("poster.jpg"));
    corvelle::StateHarness::writeDemoPoster(0x000000, 0xFFFFFF, path);
    const QImage poster(path);
    ASSERT_EQ(poster.size(), QSize(480, 270));
    // The colours run from black to white, so one channel stands for the brightness.
    const auto level = [&](int x, int y) { return poster.pixelColor(x, y).green(); };
    // Pairs with equal x + y, clear of the two bars.
    EXPECT_LE(qAbs(level(50, 60) - level(100, 10)), 3);
    EXPECT_LE(qAbs(level(470, 100) - level(440, 130)), 3);
    // The sum x + y runs from 0 to 480 + 270 = 750. At (50, 60) it is 110, so the level is 110 *
    // 255 / 750, which is 37 in whole numbers.
    EXPECT_NEAR(level(50, 60), 110 * 255 / 750, 4);
    EXPECT_LT(level(1, 1), 6);
    // Here the sum is 746, which gives about 253; the margin leaves room for JPEG loss.
    EXPECT_GT(level(478, 268), 248);
}
