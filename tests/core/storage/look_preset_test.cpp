/*
 * Runs PresetStore and LookPreset against real JSON files. The first test reads the default
 * presets folder; the other storage tests pass a folder inside their own temporary directory, so
 * they don't affect each other. A loaded list starts with the five built-ins, and user presets
 * follow from index 5, which the index and size checks rely on. Saving and removing act on the
 * file a preset was loaded from, so those steps go through load first. The last test needs no
 * files and checks what moves between a preset and a project.
 */
#include "core/storage/look_preset.h"

#include "core/model/json_coder.h"
#include "core/storage/project_bundle.h"
#include "support/storage_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace corvelle;
using corvelle::test::readAll;
using corvelle::test::writeFile;

namespace {

// Keeps the order of the list, so one comparison checks order, count and absence of extras
// together.
QStringList names(const QList<LookPreset> &presets)
{
    QStringList result;
    for (const LookPreset &preset : presets)
        result.append(preset.name);
    return result;
}

// The order matters: tests reach built-ins by position, for example 1 for Graphite and 4 for Edge
// to edge.
const QStringList builtInNames { QStringLiteral("Violet dusk"), QStringLiteral("Graphite"),
    QStringLiteral("Soft blur"), QStringLiteral("Paper"), QStringLiteral("Edge to edge") };

LookPreset userPreset(const QString &name)
{
    return LookPreset(name, Look(), CameraStyle(), CursorStyle(), false);
}

} // namespace

TEST(LookPresets, BuiltInsComeFirstWithFreshIds)
{
    EXPECT_EQ(PresetStore::directory(),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/Wendlow/Presets"));
    // Without an argument load reads the default folder, so this comparison holds only while that
    // folder has no user presets.
    const QList<LookPreset> first = PresetStore::load();
    const QList<LookPreset> second = PresetStore::load();
    EXPECT_EQ(names(first), builtInNames);
    for (qsizetype i = 0; i < first.size(); ++i) {
        // Ids are made anew on each load, so an id can't identify a built-in across two loads; its
        // look stays equal.
        EXPECT_NE(first[i].id, second[i].id);
        EXPECT_EQ(first[i].look, second[i].look);
        EXPECT_TRUE(first[i].builtIn);
    }
    EXPECT_EQ(first[2].camera.borderColor, RGBA(1, 1, 1, 0.9));
    EXPECT_EQ(first[3].cursor.clickColor, RGBA::fromHex(QStringLiteral("#1B1B22"), 1));
    EXPECT_EQ(first[1].look.background.kind, BackgroundKind::solid);
}

TEST(LookPresets, UserPresetsSortedAndOnlyGoodFilesRead)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Presets"));
    // Nothing creates the folder beforehand, so the first save has to do it.
    PresetStore::save(userPreset(QStringLiteral("Bold")), folder);
    PresetStore::save(userPreset(QStringLiteral("alpha")), folder);
    PresetStore::save(userPreset(QStringLiteral("Édition")), folder);
    const QByteArray valid = JsonCoder::encodePretty(userPreset(QStringLiteral("Named file")).toJson());
    // These three files hold the same bytes, yet "Named file" is expected once: the file name need
    // not be an id, but .JSON and .json.bak don't add entries.
    writeFile(folder + QStringLiteral("/my-look.json"), valid);
    writeFile(folder + QStringLiteral("/caps.JSON"), valid);
    writeFile(folder + QStringLiteral("/old.json.bak"), valid);
    // A missing key is not filled with a default: this file and the one without a shadow are left
    // out whole.
    QJsonObject noBuiltIn = userPreset(QStringLiteral("No flag")).toJson();
    noBuiltIn.remove(QStringLiteral("builtIn"));
    writeFile(folder + QStringLiteral("/noflag.json"), JsonCoder::encodePretty(noBuiltIn));
    QJsonObject noShadow = userPreset(QStringLiteral("No shadow")).toJson();
    // toObject returns a copy, so the changed look has to be inserted back into its parent below.
    QJsonObject look = noShadow.value(QStringLiteral("look")).toObject();
    look.remove(QStringLiteral("shadow"));
    noShadow.insert(QStringLiteral("look"), look);
    writeFile(folder + QStringLiteral("/noshadow.json"), JsonCoder::encodePretty(noShadow));
    // Unparsable JSON must be skipped quietly; an exception from load would end the test.
    writeFile(folder + QStringLiteral("/broken.json"), "{");
    QFile::copy(test::fixturePath(QStringLiteral("storage/preset-paper.json")),
        folder + QStringLiteral("/paper.json"));

    // The user's locale decides the order (accents sort with their letter in French).
    const QLocale saved;
    // The default locale is shared by the whole process, so it is put back straight after the
    // load, before any check can leave the test.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const QList<LookPreset> all = PresetStore::load(folder);
    QLocale::setDefault(saved);
    // Plain code point order would give Bold, Named file, Paper copy, alpha, Édition, so this list
    // passes only with locale-aware sorting. "Paper copy" is the name stored inside paper.json.
    const QStringList user { QStringLiteral("alpha"), QStringLiteral("Bold"), QStringLiteral("Édition"),
        QStringLiteral("Named file"), QStringLiteral("Paper copy") };
    EXPECT_EQ(names(all), builtInNames + user);
}

TEST(LookPresets, SaveRenameAndDelete)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Presets"));
    // A duplicate of a built-in is saved as a user preset.
    LookPreset copy = PresetStore::builtIns()[4];
    copy.name = QStringLiteral("My edge");
    const LookPreset saved = PresetStore::save(copy, folder);
    // The file name is built from the id of the copy, so this also checks that save keeps the id
    // it was given.
    const QString file = folder + QLatin1Char('/') + copy.id.toString(QUuid::WithoutBraces).toUpper()
        + QStringLiteral(".json");
    EXPECT_TRUE(QFileInfo::exists(file));
    // The copy still had builtIn set to true when passed in; save has to clear it in the stored
    // file.
    EXPECT_TRUE(readAll(file).contains("\"builtIn\": false"));
    QList<LookPreset> all = PresetStore::load(folder);
    // Five built-ins plus the one saved. It is an ASSERT because all[5] is read next.
    ASSERT_EQ(all.size(), 6);
    EXPECT_FALSE(all[5].builtIn);
    EXPECT_EQ(all[5], saved);

    // A preset from a file not named by its id: renaming writes <id>.json and removes the old file.
    const LookPreset odd = userPreset(QStringLiteral("Odd"));
    writeFile(folder + QStringLiteral("/odd.json"), JsonCoder::encodePretty(odd.toJson()));
    // The preset is taken from load, not from the value above, because only the loaded one can
    // know it came from odd.json. It is last since "Odd" sorts after "My edge".
    LookPreset loaded = PresetStore::load(folder).last();
    ASSERT_EQ(loaded.name, QStringLiteral("Odd"));
    loaded.name = QStringLiteral("Renamed");
    PresetStore::save(loaded, folder);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/odd.json")));
    EXPECT_EQ(names(PresetStore::load(folder)).mid(5),
        (QStringList { QStringLiteral("My edge"), QStringLiteral("Renamed") }));

    // Deleting removes the file the preset came from; files outside the folder are never touched.
    writeFile(folder + QStringLiteral("/other.json"),
        JsonCoder::encodePretty(userPreset(QStringLiteral("Other")).toJson()));
    LookPreset other;
    for (const LookPreset &preset : PresetStore::load(folder)) {
        if (preset.name == QStringLiteral("Other"))
            other = preset;
    }
    PresetStore::remove(other, folder);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/other.json")));
    LookPreset stray = userPreset(QStringLiteral("Stray"));
    // This path lies in the parent of the presets folder, so remove must refuse it even though the
    // file exists.
    stray.sourceFile = dir.filePath(QStringLiteral("outside.json"));
    writeFile(stray.sourceFile, "keep");
    PresetStore::remove(stray, folder);
    EXPECT_TRUE(QFileInfo::exists(stray.sourceFile));
    // Removing a preset that has no file must do nothing and not throw.
    PresetStore::remove(userPreset(QStringLiteral("Never saved")), folder);
    // Five built-ins plus "My edge" and "Renamed"; "Other" is gone.
    EXPECT_EQ(PresetStore::load(folder).size(), 7);
}

TEST(LookPresets, ApplyKeepsTheProjectsCanvasAndCameraFraming)
{
    Project project(QStringLiteral("P"), std::nullopt);
    // These values belong to the project rather than to a style, and apply must leave them alone
    // while it replaces padding, corners, shadow and camera shape.
    project.look.canvasAspect = CanvasAspect::vertical;
    project.camera.crop = Rect { 0.1, 0.1, 0.5, 0.5 };
    project.camera.defaultLayout = LayoutKind::cameraFull;
    project.edits.cuts = { TimeRange(1, 2) };
    const Project before = project;
    const LookPreset edge = PresetStore::builtIns()[4];
    edge.apply(project);
    EXPECT_EQ(project.look.canvasAspect, CanvasAspect::vertical);
    EXPECT_EQ(project.look.padding, 0);
    EXPECT_EQ(project.look.cornerRadius, 0);
    EXPECT_EQ(project.look.shadow, 0);
    EXPECT_EQ(project.camera.shape, CameraShape::roundedSquare);
    EXPECT_EQ(project.camera.crop, before.camera.crop);
    EXPECT_EQ(project.camera.defaultLayout, LayoutKind::cameraFull);
    EXPECT_EQ(project.edits, before.edits);

    // The other direction takes everything: a preset made from a project holds its full look and
    // camera, including the crop that apply would not pass on.
    const LookPreset fromProject(QStringLiteral("Mine"), before);
    EXPECT_EQ(fromProject.look, before.look);
    EXPECT_EQ(fromProject.camera, before.camera);
    EXPECT_FALSE(fromProject.builtIn);
}
