/*
 * Checks that settings survive the trip through the JSON store, that stored values of a wrong
 * type, spelling or range read as defaults, and that a refused change leaves the old state with a
 * message for the user. The AppSettingsTest cases start from a cleared QSettings, then seed or
 * inspect the backing file through helpers that sync it, so memory and disk agree. The login item
 * and the folder check are injected through AppSettings::Services, which lets a test make them
 * fail. The AutostartEntry cases work on a desktop file in a temporary folder and on the quoting
 * of its Exec value.
 */
#include "app/state/app_settings.h"

#include "core/model/project.h"
#include "core/storage/atomic_file.h"
#include "core/storage/look_preset.h"
#include "core/storage/project_library.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace corvelle;

namespace {

// The tests rely on a default-constructed QSettings being backed by this file. If the two ever
// differ, seeded values are not seen and storedJson finds nothing.
QString storeFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Wendlow/Wendlow.json");
}

// Replaces the whole store with the given bytes, valid JSON or not. The sync at the end makes
// QSettings take in the file's new content; without it a later AppSettings could read values
// cached from the previous case.
void writeStoreFile(const QByteArray &json)
{
    QDir().mkpath(QFileInfo(storeFile()).absolutePath());
    AtomicFile::write(storeFile(), json);
    QSettings().sync();
}

// Syncs first so that pending writes reach the disk before the file is read. A missing file or
// invalid JSON gives an empty object, so a failed write shows up as absent keys rather than a
// crash.
QJsonObject storedJson()
{
    QSettings().sync();
    return QJsonDocument::fromJson(AtomicFile::readWhole(storeFile()).value_or(QByteArray())).object();
}

// A login item in memory whose changes can be made to fail.
class FakeLoginItem : public LoginItem {
public:
    bool isEnabled() const override { return enabled; }
    void setEnabled(bool value) override
    {
        // Throws before the assignment, so a refused change leaves the item's state as it was.
        // LaunchAtLoginShowsTheItemsRealStateAndTheFailure depends on that.
        if (failure)
            throw LoginItemError(*failure);
        enabled = value;
    }
    bool enabled = false;
    std::optional<QString> failure;
};

// Builds the two services in the order of the aggregate: the login item, then the check that tells
// whether a folder can be written to. The check ignores its path and gives the same answer for any
// folder.
AppSettings::Services fakeServices(bool foldersWritable = true)
{
    return { std::make_shared<FakeLoginItem>(),
        [foldersWritable](const QString &) { return foldersWritable; } };
}

// A project with its own aspect, crop, default layout, codec and quality. applyDefaults has to
// leave these five alone, so they are given explicit values that the comparison can miss if they
// are overwritten.
Project sampleProject()
{
    Clip clip(2.0, Size { 1920, 1080 }, Rect {}, SourceKind::display, QStringLiteral("Display"));
    Project project(QStringLiteral("Defaults"), clip);
    project.look.canvasAspect = CanvasAspect::square;
    project.camera.crop = Rect { 0.1, 0.2, 0.5, 0.6 };
    project.camera.defaultLayout = LayoutKind::cameraFull;
    project.exportSettings.codec = VideoCodecChoice::hevc;
    project.exportSettings.quality = QualityPreset::clientShare;
    return project;
}

class AppSettingsTest : public ::testing::Test {
protected:
    // The store is shared by the tests of this process, so a value left by one test would hide the
    // defaults another expects.
    void SetUp() override { QSettings().clear(); }
};

} // namespace

// Feeds raw store content to a fresh AppSettings and compares the getters. A bad value falls back
// by itself: the good values next to it in the same JSON still count.
TEST_F(AppSettingsTest, StoredValuesFallBackToTheirDefaults)
{
    using AR = AppSettings::AfterRecording;
    struct Case {
        const char *json;
        AR afterRecording;
        bool showMenuBarTimer;
        bool highlightClicks;
        ExportFormat format;
        ExportResolution size;
        int fps;
        std::optional<QString> preset;
    };
    // Matching is exact in spelling and type. In the third case "library" lacks its capital, "MP4
    // " has a trailing space and "30" is a string, so the result equals that of an empty store. In
    // the fourth, "mov" is accepted while its wrongly typed neighbours fall back. For the frame
    // rate, 0, 241 and 24.5 give 60, while 240 is still accepted.
    const Case cases[] = {
        { "{}", AR::produce, true, true, ExportFormat::mp4, ExportResolution::p1080, 60, std::nullopt },
        { R"({"afterRecording": "Library", "showMenuBarTimer": false, "highlightClicks": false,
              "exportFormat": "gif", "exportSize": "4K", "exportFPS": 30, "defaultPresetName": "Paper"})",
            AR::library, false, false, ExportFormat::gif, ExportResolution::p4k, 30,
            QStringLiteral("Paper") },
        { R"({"afterRecording": "library", "exportFormat": "MP4 ", "exportSize": "2160p", "exportFPS": "30"})",
            AR::produce, true, true, ExportFormat::mp4, ExportResolution::p1080, 60, std::nullopt },
        { R"({"showMenuBarTimer": "false", "highlightClicks": 0, "exportFormat": "mov", "exportSize": 720,
              "exportFPS": 0, "defaultPresetName": 7})",
            AR::produce, true, true, ExportFormat::mov, ExportResolution::p1080, 60, std::nullopt },
        { R"({"exportFPS": 241, "exportSize": "720p"})", AR::produce, true, true, ExportFormat::mp4,
            ExportResolution::p720, 60, std::nullopt },
        { R"({"exportFPS": 24.5})", AR::produce, true, true, ExportFormat::mp4, ExportResolution::p1080, 60,
            std::nullopt },
        { R"({"exportFPS": 240, "afterRecording": null})", AR::produce, true, true, ExportFormat::mp4,
            ExportResolution::p1080, 240, std::nullopt },
        { "not json at all", AR::produce, true, true, ExportFormat::mp4, ExportResolution::p1080, 60,
            std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        writeStoreFile(c.json);
        // Constructed after the file is written, so it starts from this case's content and not
        // from that of the case before.
        const AppSettings settings(fakeServices());
        EXPECT_EQ(settings.afterRecording(), c.afterRecording);
        EXPECT_EQ(settings.showMenuBarTimer(), c.showMenuBarTimer);
        // No case stores these two keys, so both show their default of true throughout.
        EXPECT_TRUE(settings.hideDesktopIcons());
        EXPECT_TRUE(settings.doNotDisturb());
        EXPECT_EQ(settings.highlightClicks(), c.highlightClicks);
        EXPECT_EQ(settings.exportFormat(), c.format);
        EXPECT_EQ(settings.exportSize(), c.size);
        EXPECT_EQ(settings.exportFPS(), c.fps);
        EXPECT_EQ(settings.defaultPresetName(), c.preset);
    }
}

// Covers the way out to the store: the stored spelling, one signal for a real change, and the way
// back in through a second AppSettings.
TEST_F(AppSettingsTest, SettersWriteTheStoredFormAtOnceAndSignal)
{
    AppSettings settings(fakeServices());
    int sizeChanged = 0;
    QObject::connect(&settings, &AppSettings::exportSizeChanged, [&] { ++sizeChanged; });
    int fpsChanged = 0;
    QObject::connect(&settings, &AppSettings::exportFPSChanged, [&] { ++fpsChanged; });

    settings.setAfterRecording(AppSettings::AfterRecording::library);
    settings.setExportSize(ExportResolution::p4k);
    // Setting the value it already has must not signal again, which is why sizeChanged ends at 1
    // after two calls.
    settings.setExportSize(ExportResolution::p4k);
    settings.setExportFormat(ExportFormat::mov);
    settings.setExportFPS(30);
    settings.setHideDesktopIcons(false);
    settings.setDefaultPresetName(QStringLiteral("Graphite"));
    // Rates the exporter refuses never get in.
    settings.setExportFPS(0);
    // Both refused rates leave 30 in place and emit nothing, so fpsChanged stays at 1 after three
    // calls.
    settings.setExportFPS(500);

    EXPECT_EQ(sizeChanged, 1);
    EXPECT_EQ(fpsChanged, 1);
    EXPECT_EQ(settings.exportFPS(), 30);
    const QJsonObject stored = storedJson();
    // The stored form is the text the reader expects, with "Library" and "4K" in exactly this
    // case. Changing a spelling here would make values already on disk fall back to their
    // defaults.
    EXPECT_EQ(stored.value(QStringLiteral("afterRecording")), QJsonValue(QStringLiteral("Library")));
    EXPECT_EQ(stored.value(QStringLiteral("exportSize")), QJsonValue(QStringLiteral("4K")));
    EXPECT_EQ(stored.value(QStringLiteral("exportFormat")), QJsonValue(QStringLiteral("mov")));
    EXPECT_EQ(stored.value(QStringLiteral("exportFPS")), QJsonValue(30));
    EXPECT_EQ(stored.value(QStringLiteral("hideDesktopIcons")), QJsonValue(false));
    EXPECT_EQ(stored.value(QStringLiteral("defaultPresetName")), QJsonValue(QStringLiteral("Graphite")));
    // A setting that was not touched has no key in the store, so it goes on following the default.
    EXPECT_FALSE(stored.contains(QStringLiteral("doNotDisturb")));

    // No preset is stored as a missing key, not as null or an empty string.
    settings.setDefaultPresetName(std::nullopt);
    EXPECT_FALSE(storedJson().contains(QStringLiteral("defaultPresetName")));
    // Writes the file's own bytes back and syncs, so the next instance is checked against what
    // really reached the disk. The dereference needs the file to exist, which the setters above
    // have seen to.
    writeStoreFile(*AtomicFile::readWhole(storeFile()));
    const AppSettings nextLaunch(fakeServices());
    EXPECT_EQ(nextLaunch.defaultPresetName(), std::nullopt);
    EXPECT_EQ(nextLaunch.exportSize(), ExportResolution::p4k);
    EXPECT_EQ(nextLaunch.exportFPS(), 30);
}

// Runs applyDefaults on copies of one project and compares the whole result, so a field changed by
// mistake fails the test as surely as one that was forgotten.
TEST_F(AppSettingsTest, ApplyDefaultsWritesExportSettingsAndTheNamedPreset)
{
    // A copy of a built-in preset with values that must come through, such as cursor size 2.25,
    // and two that must not: the vertical aspect and the crop belong to the project and stay as
    // they were.
    LookPreset preset = PresetStore::builtIns().at(1);
    preset.look.canvasAspect = CanvasAspect::vertical;
    preset.camera.crop = Rect { 0, 0, 0.5, 0.5 };
    preset.cursor.clickEffect = ClickEffect::circle;
    preset.cursor.size = 2.25;
    // The wanted preset comes second, so taking the first entry instead of looking up the name
    // would fail.
    const QList<LookPreset> presets { PresetStore::builtIns().at(0), preset };

    AppSettings settings(fakeServices());
    settings.setExportFormat(ExportFormat::gif);
    settings.setExportSize(ExportResolution::p720);
    settings.setExportFPS(24);

    struct Case {
        std::optional<QString> presetName;
        bool highlightClicks;
        bool expectPreset;
    };
    const Case cases[] = {
        { preset.name, true, true }, { preset.name.toUpper(), true, false }, // names match case-sensitively
        { QStringLiteral("No such preset"), false, false }, { std::nullopt, true, false },
        { preset.name, false, true }, // no highlight overrides the preset's click effect
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.presetName.value_or(QStringLiteral("<none>")).toStdString());
        settings.setDefaultPresetName(c.presetName);
        settings.setHighlightClicks(c.highlightClicks);
        // The same starting project in each round, so what one case applied cannot carry over into
        // the next.
        const Project before = sampleProject();
        Project project = before;
        settings.applyDefaults(project, presets);

        // Built by hand from the untouched project. The three export fields are replaced in every
        // case, even when no preset matches; codec and quality remain those of the project.
        Project expected = before;
        expected.exportSettings.format = ExportFormat::gif;
        expected.exportSettings.resolution = ExportResolution::p720;
        expected.exportSettings.fps = 24;
        // A preset replaces look, camera and cursor as a whole, except for the canvas aspect, the
        // camera crop and the default layout, which are restored from the project.
        if (c.expectPreset) {
            expected.look = preset.look;
            expected.look.canvasAspect = before.look.canvasAspect;
            expected.camera = preset.camera;
            expected.camera.crop = before.camera.crop;
            expected.camera.defaultLayout = before.camera.defaultLayout;
            expected.cursor = preset.cursor;
        }
        // Comes after the preset on purpose: in the last case the preset brings the circle effect
        // and the switched-off highlight still wins. In the third case there is no preset and the
        // effect is cleared all the same.
        if (!c.highlightClicks)
            expected.cursor.clickEffect = ClickEffect::none;
        EXPECT_EQ(project, expected);
    }
}

// Calls applyDefaults without a preset list, in which case a preset saved by the user has to be
// found by name. The cursor size of 3 travels from the source project through the saved preset
// into the new project.
TEST_F(AppSettingsTest, ApplyDefaultsFindsUserPresetsInThePresetStore)
{
    Project source = sampleProject();
    source.cursor.size = 3;
    PresetStore::save(LookPreset(QStringLiteral("Mine"), source));
    AppSettings settings(fakeServices());
    settings.setDefaultPresetName(QStringLiteral("Mine"));
    Project project(
        QStringLiteral("New"), Clip(1.0, Size { 640, 480 }, Rect {}, SourceKind::display, QString()));
    settings.applyDefaults(project);
    EXPECT_EQ(project.cursor.size, 3);
}

// One good folder is set first; then three kinds of unusable folder are tried, and each must leave
// the good one in force.
TEST_F(AppSettingsTest, SetLibraryFolderKeepsTheOldFolderWhenTheNewOneCannotBeUsed)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("plain file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    AppSettings settings(fakeServices());
    int changed = 0;
    QObject::connect(&settings, &AppSettings::libraryFolderChanged, [&] { ++changed; });
    const QString good = dir.filePath(QStringLiteral("Takes/2026"));
    // The folder and its parent do not exist yet, so the setter has to create them. The trailing
    // slash is dropped before storing: both getters return the path without it.
    EXPECT_EQ(settings.setLibraryFolder(good + QStringLiteral("/")), std::nullopt);
    EXPECT_TRUE(QFileInfo(good).isDir());
    EXPECT_EQ(ProjectLibrary::defaultDirectory(), good);
    EXPECT_EQ(settings.libraryFolder(), good);
    EXPECT_EQ(changed, 1);

    // A folder below a plain file cannot be created, and a plain file cannot serve as the folder
    // itself. The message names the last part of the chosen path, here "Library" and then "plain
    // file".
    EXPECT_EQ(settings.setLibraryFolder(dir.filePath(QStringLiteral("plain file/Library"))),
        QStringLiteral("Wendlow can't use Library. Pick a folder you can write to."));
    EXPECT_EQ(settings.setLibraryFolder(file.fileName()),
        QStringLiteral("Wendlow can't use plain file. Pick a folder you can write to."));

    // Here the folder can be made but the injected check reports it as not writable, which has a
    // wording of its own: "save into" instead of "use".
    AppSettings readOnly(fakeServices(false));
    EXPECT_EQ(readOnly.setLibraryFolder(dir.filePath(QStringLiteral("Volume"))),
        QStringLiteral("Wendlow can't save into Volume. Pick a folder you can write to."));
    EXPECT_EQ(ProjectLibrary::defaultDirectory(), good);
    // The signal is connected to the first instance, whose two refused calls must not have emitted
    // it.
    EXPECT_EQ(changed, 1);
}

// The switch has to show what the login item reports, not what the user asked for.
TEST_F(AppSettingsTest, LaunchAtLoginShowsTheItemsRealStateAndTheFailure)
{
    auto item = std::make_shared<FakeLoginItem>();
    // The folder check is left empty, since this test does not set a library folder.
    AppSettings settings({ item, {} });
    int changed = 0;
    QObject::connect(&settings, &AppSettings::launchAtLoginChanged, [&] { ++changed; });
    settings.setLaunchAtLogin(true);
    EXPECT_TRUE(settings.launchAtLogin());
    EXPECT_EQ(settings.launchAtLoginError(), std::nullopt);

    item->failure = QStringLiteral("The folder is read-only.");
    // The item throws here, so the getter still says true and the item's reason is put after a
    // fixed opening.
    settings.setLaunchAtLogin(false);
    EXPECT_TRUE(settings.launchAtLogin());
    EXPECT_EQ(settings.launchAtLoginError(),
        QStringLiteral("Couldn't change Launch at login: The folder is read-only."));

    item->failure.reset();
    // A later success clears the old error. Of the three calls after connecting, this one and the
    // first change the state, hence two signals.
    settings.setLaunchAtLogin(false);
    EXPECT_FALSE(settings.launchAtLogin());
    EXPECT_EQ(settings.launchAtLoginError(), std::nullopt);
    EXPECT_EQ(changed, 2);
}

// Follows a real desktop file through on and off, then checks how an existing file is read.
TEST(AutostartEntry, OnWritesTheDesktopFileOffRemovesIt)
{
    const AutostartEntry standard;
    EXPECT_EQ(standard.path(),
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/autostart/wendlow.desktop"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("autostart/wendlow.desktop"));
    // The space in the program's path makes quotes necessary in the Exec line, which is checked
    // below.
    AutostartEntry entry(path, QStringLiteral("/opt/Wendlow Beta/corvelle"));
    // The settings get a copy of the entry. Both look at the same path, so entry can be asked
    // about the file later on.
    AppSettings settings({ std::make_shared<AutostartEntry>(entry), {} });
    EXPECT_FALSE(settings.launchAtLogin());

    settings.setLaunchAtLogin(true);
    EXPECT_TRUE(settings.launchAtLogin());
    const QByteArray written = AtomicFile::readWhole(path).value_or(QByteArray());
    EXPECT_TRUE(written.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(written.contains("\nExec=\"/opt/Wendlow Beta/corvelle\"\n"));
    EXPECT_TRUE(written.contains("\nType=Application\n"));

    settings.setLaunchAtLogin(false);
    EXPECT_FALSE(settings.launchAtLogin());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(settings.launchAtLoginError(), std::nullopt);

    // A file the user hid through the desktop counts as off.
    AtomicFile::write(path, "[Desktop Entry]\nType=Application\nExec=corvelle\nHidden=true\n");
    EXPECT_FALSE(entry.isEnabled());
    // Hidden counts in the main group alone: here it stands under a desktop action, so the entry
    // is still on.
    AtomicFile::write(path, "[Desktop Entry]\nExec=corvelle\n[Desktop Action x]\nHidden=true\n");
    EXPECT_TRUE(entry.isEnabled());
}

// The injected check refuses the folder, so the refusal does not depend on file permissions, which
// would not stop a test run as root.
TEST(AutostartEntry, AReadOnlyFolderLeavesTheEntryAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("autostart/wendlow.desktop"));
    auto entry = std::make_shared<AutostartEntry>(
        path, QStringLiteral("/usr/bin/corvelle"), [](const QString &) { return false; });
    AppSettings settings({ entry, {} });
    settings.setLaunchAtLogin(true);
    EXPECT_FALSE(settings.launchAtLogin());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(settings.launchAtLoginError(),
        QStringLiteral("Couldn't change Launch at login: You don't have permission to save the file "
                       "\u201Cwendlow.desktop\u201D in the folder \u201Cautostart\u201D."));

    // Writes the file directly, past the refusing entry, so that the second half starts with the
    // entry switched on.
    AtomicFile::write(path, AutostartEntry(path, QStringLiteral("/usr/bin/corvelle")).contents());
    AppSettings enabled({ entry, {} });
    EXPECT_TRUE(enabled.launchAtLogin());
    // Switching off is refused as well: the file stays and the getter goes on saying true.
    enabled.setLaunchAtLogin(false);
    EXPECT_TRUE(enabled.launchAtLogin());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(
        enabled.launchAtLoginError()->startsWith(QStringLiteral("Couldn't change Launch at login: ")));
}

// Pairs of a raw argument and the Exec text it must become. The expected text has two layers of
// escaping, one for the quoted argument and one for the string value of the key.
TEST(AutostartEntry, QuotesExecArgumentsAsDesktopFilesRequire)
{
    // A dollar sign, a backtick or a double quote gets a backslash for the quoted argument, which
    // the string layer doubles, so two stand in the file. A backslash itself becomes two and then
    // four. A tab needs the string layer alone and becomes a backslash and a t. A percent sign is
    // doubled because a single one starts a field code, and that needs no quotes, whereas a space,
    // a semicolon or parentheses do.
    const struct {
        const char *argument;
        const char *value;
    } cases[] = {
        { "/usr/bin/corvelle", "/usr/bin/corvelle" },
        { "/opt/my app/corvelle", "\"/opt/my app/corvelle\"" },
        { "/opt/100%/corvelle", "/opt/100%%/corvelle" },
        { "/opt/$HOME/a\"b", "\"/opt/\\\\$HOME/a\\\\\"b\"" },
        { "/opt/back\\slash", "\"/opt/back\\\\\\\\slash\"" },
        { "/opt/tab\there", "\"/opt/tab\\there\"" },
        { "/opt/`x`;(y)", "\"/opt/\\\\`x\\\\`;(y)\"" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(
            AutostartEntry::quoteExecArgument(QString::fromUtf8(c.argument)), QString::fromUtf8(c.value));
    }
}
