/*
 * Checks that a project survives the trip between JSON bytes and the Project value, and that bad
 * input is rejected as a whole. Bytes pass through JsonCoder::decodeObject into Project::fromJson,
 * and back through toJson into JsonCoder::encodePretty. Most of the JSON tests start from one
 * large fixture. with() hands out copies of it that differ at a single path, so a failure can be
 * tied to that change. The last two tests build Project and Clip values directly, to pin down what
 * the constructor derives and what equality compares.
 */
#include "core/model/json_coder.h"
#include "core/model/project.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <functional>
#include <variant>
#include <vector>

using namespace corvelle;

namespace {

QByteArray fixture(const char *name)
{
    // The macro is a directory fixed at build time, joined as a string literal. cleanPath then
    // folds the ".." so that the path does not depend on the working directory.
    QFile file(QDir::cleanPath(
        QStringLiteral(CORVELLE_TEST_DATA_DIR "/../core/model/fixtures/") + QLatin1String(name)));
    // ADD_FAILURE marks the test as failed without stopping it. Execution goes on to readAll,
    // which gives empty bytes for a file that did not open, so a decode error may follow the
    // message about the missing fixture.
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << name;
    return file.readAll();
}

// Both decoding steps can throw DecodeError: turning the bytes into an object, and turning the
// object into a Project. Tests that use this helper therefore cover either source of failure.
Project readProject(const QByteArray &bytes)
{
    return Project::fromJson(JsonCoder::decodeObject(bytes));
}

QByteArray writeProject(const Project &project)
{
    return JsonCoder::encodePretty(project.toJson());
}

} // namespace

TEST(ProjectJson, KitchenSinkRoundTripsToAnEqualValueAndIdenticalBytes)
{
    const Project first = readProject(fixture("kitchen_sink_project.json"));
    // The output is compared with a second write, not with the fixture's own bytes. The fixture
    // holds unknown keys and may spell its UUIDs in lower case, so the first write is the normal
    // form, and reading and writing that must change nothing.
    const QByteArray written = writeProject(first);
    const Project second = readProject(written);
    EXPECT_EQ(first, second);
    EXPECT_EQ(written, writeProject(second));

    // Every UUID value upper case (file paths keep their own spelling), unknown keys gone, the
    // format version kept.
    static const QRegularExpression uuidValue(
        QStringLiteral("\"([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12})\""));
    const QString text = QString::fromUtf8(written);
    int uuids = 0;
    // The pattern needs a quote directly on both sides of the UUID, so one embedded in a longer
    // string, such as "svg/0A1B2C3D-….svg", is neither counted nor checked for case.
    for (auto it = uuidValue.globalMatch(text); it.hasNext(); ++uuids) {
        const QString uuid = it.next().captured(1);
        EXPECT_EQ(uuid, uuid.toUpper());
    }
    // The exact count keeps the loop honest: with no matches at all, its upper case check would
    // pass without testing anything. Adding or removing an id in the fixture, or in what a project
    // writes, changes this number.
    EXPECT_EQ(uuids, 25);
    EXPECT_FALSE(text.contains(QLatin1String("somethingFromTheFuture")));
    EXPECT_FALSE(text.contains(QLatin1String("extraClipKey")));
    EXPECT_EQ(second.formatVersion, 7);
}

TEST(ProjectJson, KitchenSinkReadsEveryField)
{
    const Project p = readProject(fixture("kitchen_sink_project.json"));
    EXPECT_EQ(p.id, QUuid::fromString(QStringLiteral("6F1C2A9E-3B4D-4E5F-8A7B-9C0D1E2F3A4B")));
    EXPECT_EQ(p.status, ProjectStatus::recovered);
    EXPECT_EQ(p.createdAt, QDateTime(QDate(2025, 3, 4), QTime(9, 15, 30, 125), QTimeZone::utc()));
    // The fatal form stops the test here if the size is wrong, because the lines below index into
    // the list and would read past its end.
    ASSERT_EQ(p.clips.size(), 2);
    EXPECT_EQ(p.clips[0].captureFrame, (Rect { 0, 25, 1440, 875 }));
    EXPECT_EQ(p.clips[0].cameraFile, QStringLiteral("camera.mov"));
    // A stored range is read as written, not reordered.
    EXPECT_EQ(p.clips[0].voiceRanges->at(1).start, 5);
    // With a start of 5, a duration of -3 means that the stored end is 2. Sorting the bounds on
    // reading would give a start of 2 and a duration of 3.
    EXPECT_EQ(p.clips[0].voiceRanges->at(1).duration(), -3);
    EXPECT_EQ(p.clips[1].recordedAt, QDateTime(QDate(2025, 3, 4), QTime(9, 20, 0, 500), QTimeZone::utc()));
    EXPECT_FALSE(p.clips[1].cameraFile);
    EXPECT_FALSE(p.clips[1].voiceRanges);
    // An empty list is a value of its own. This optional is set and holds no ranges, while the one
    // checked just above is not set at all, and the reader has to keep the two apart.
    EXPECT_EQ(p.spareClips.at(0).voiceRanges, QList<TimeRange>());

    const Edits &e = p.edits;
    EXPECT_EQ(e.trimEnd, 14.5);
    EXPECT_FALSE(e.speeds[1].id.isNull());
    EXPECT_FALSE(e.speeds[1].muteAudio);
    EXPECT_TRUE(e.speeds[1].smoothCursor);
    EXPECT_EQ(e.zooms[0].effectiveEaseDuration(), 0.4);
    EXPECT_EQ(e.zooms[1].effectiveEaseDuration(), 0.9);
    EXPECT_TRUE(e.zooms[1].followCursor);
    EXPECT_EQ(e.layouts[1].transition, LayoutTransition::slide);
    EXPECT_FALSE(e.typingSpeedUp.keepSpeech());
    ASSERT_EQ(e.callouts.size(), 4);
    EXPECT_EQ(e.callouts[2].end, 11);
    EXPECT_EQ(e.callouts[2].svgFile, QStringLiteral("svg/0A1B2C3D-0000-4000-8000-000000000001.svg"));
    EXPECT_FALSE(e.callouts[3].svgFile);
    // The id is compared with a fresh call to defaults(), so the built-in shape styles must carry
    // the same ids on every call. Ids generated per call would break references from saved
    // callouts.
    EXPECT_EQ(e.callouts[1].shapeStyleID, ShapeStyleDef::defaults().at(2).id);
    EXPECT_EQ(e.keystrokes.mode, KeystrokeMode::allKeys);
    EXPECT_EQ(e.fillerWords.alsoCut, (QStringList { QStringLiteral("like"), QStringLiteral("you know") }));
    EXPECT_TRUE(p.look.fillFrame());
    EXPECT_EQ(p.look.background.imagePath, QStringLiteral("/home/user/Pictures/wall.png"));
    EXPECT_EQ(p.exportSettings.resolution, ExportResolution::p4k);
    EXPECT_EQ(p.camera.crop, (Rect { 0.1, 0.05, 0.8, 0.9 }));
    ASSERT_EQ(p.overlayLanes.size(), 2);
    EXPECT_EQ(p.overlayLanes[0].items[1].start, 0);
    EXPECT_EQ(p.overlayLanes[1].name, QStringLiteral("Overlay"));
    EXPECT_TRUE(p.overlayLanes[1].items.isEmpty());
}

TEST(ProjectJson, EmptyDocumentReadsAsANewDefaultProject)
{
    // Taken before the reads, because a project without createdAt gets the current time. The check
    // below takes the absolute difference and allows one second, so the reads need not fall in the
    // same millisecond.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const Project a = readProject("{}");
    const Project b = readProject("{}");
    EXPECT_EQ(a.formatVersion, 1);
    EXPECT_EQ(a.name, QStringLiteral("Untitled"));
    EXPECT_EQ(a.status, ProjectStatus::complete);
    EXPECT_FALSE(a.id.isNull());
    // Two reads of the same empty document must not share an id: a missing id is generated on each
    // read, not taken from a constant.
    EXPECT_NE(a.id, b.id);
    EXPECT_LE(std::abs(a.createdAt.msecsTo(before)), 1000);
    EXPECT_TRUE(a.clips.isEmpty());
    EXPECT_TRUE(a.spareClips.isEmpty());
    EXPECT_TRUE(a.overlayLanes.isEmpty());
    EXPECT_TRUE(a.speakerNotes.isEmpty());
    // Comparing with a separately built Edits() also requires the default styles inside it to be
    // equal from one construction to the next, ids included if equality covers them.
    EXPECT_EQ(a.edits, Edits());
    EXPECT_EQ(a.look, Look());
    EXPECT_EQ(a.camera, CameraStyle());
    EXPECT_EQ(a.cursor, CursorStyle());
    EXPECT_EQ(a.audio, AudioSettings());
    EXPECT_EQ(a.exportSettings, ExportSettings());
    EXPECT_EQ(a.edits.textStyles, TextStyleDef::defaults());
}

namespace {

using Step = std::variant<const char *, int>;

// Returns root with the value at path replaced (or removed when value is absent).
QJsonValue changed(const QJsonValue &root, const std::vector<Step> &path, size_t depth,
    const std::optional<QJsonValue> &value)
{
    // The kind of step decides how the value is treated: a string is an object key, an int is an
    // array index. Qt's JSON containers are values, so each level edits its own copy and the
    // caller puts it back. For { "clips", 0, "pauseMarks" } the key leaves a copy of the clip,
    // that clip replaces element 0 in a copy of the array, and the array is stored under "clips"
    // in a copy of the root.
    if (std::holds_alternative<const char *>(path[depth])) {
        QJsonObject object = root.toObject();
        const QString key = QLatin1String(std::get<const char *>(path[depth]));
        if (depth + 1 == path.size()) {
            if (value)
                object.insert(key, *value);
            else
                object.remove(key);
        } else {
            // A key that does not exist yields an undefined value, which toObject() turns into an
            // empty object. A misspelt key in the middle of a path of keys would thus add a new
            // branch instead of failing, and the intended field would stay as it was.
            object.insert(key, changed(object.value(key), path, depth + 1, value));
        }
        return object;
    }
    QJsonArray array = root.toArray();
    const int index = std::get<int>(path[depth]);
    // A path that ends in an index must come with a value, since only object keys can be removed.
    // That is why "cut without end" replaces the whole cut with an object that has just a start.
    if (depth + 1 == path.size())
        array.replace(index, *value);
    else
        array.replace(index, changed(array.at(index), path, depth + 1, value));
    return array;
}

QJsonObject with(const std::vector<Step> &path, std::optional<QJsonValue> value)
{
    // The fixture is decoded once and shared by every call. That is sound because changed() works
    // on copies and leaves the base as it is. Passing std::nullopt removes the key, whereas
    // QJsonValue() leaves the key in place with a null.
    static const QJsonObject base = JsonCoder::decodeObject(fixture("kitchen_sink_project.json"));
    return changed(base, path, 0, value).toObject();
}

} // namespace

TEST(ProjectJson, BadValuesAnywhereFailTheWholeRead)
{
    // A well-formed UUID, so that the braces, the missing dashes and the bad digit below are each
    // the only thing wrong with the id.
    const QString uuid = QStringLiteral("6f1c2a9e-3b4d-4e5f-8a7b-9c0d1e2f3a4b");
    struct Case {
        const char *what;
        QJsonObject document;
    };
    const Case cases[] = {
        { "clip without pauseMarks", with({ "clips", 0, "pauseMarks" }, std::nullopt) },
        { "spare clip with null recordedAt", with({ "spareClips", 0, "recordedAt" }, QJsonValue()) },
        { "overlay clip without duration",
            with({ "overlayLanes", 0, "items", 0, "clip", "duration" }, std::nullopt) },
        { "overlay item without clip", with({ "overlayLanes", 0, "items", 0, "clip" }, std::nullopt) },
        { "empty camera object", with({ "camera" }, QJsonObject()) },
        { "status Complete", with({ "status" }, QStringLiteral("Complete")) },
        { "layout Bubble", with({ "edits", "layouts", 1, "layout" }, QStringLiteral("Bubble")) },
        { "typingSpeedUp without maxGap", with({ "edits", "typingSpeedUp", "maxGap" }, std::nullopt) },
        { "zoom without focus", with({ "edits", "zooms", 1, "focus" }, std::nullopt) },
        { "zoom focus of three numbers",
            with({ "edits", "zooms", 1, "focus" }, QJsonArray { 0.1, 0.2, 0.3 }) },
        { "speed without speed", with({ "edits", "speeds", 1, "speed" }, std::nullopt) },
        { "cursor without clickColor", with({ "cursor", "clickColor" }, std::nullopt) },
        { "export without quality", with({ "export", "quality" }, std::nullopt) },
        { "resolution 4k", with({ "export", "resolution" }, QStringLiteral("4k")) },
        { "fps not an integer", with({ "export", "fps" }, 29.97) },
        { "callout kind Text", with({ "edits", "callouts", 0, "kind" }, QStringLiteral("Text")) },
        { "callout start as text", with({ "edits", "callouts", 0, "start" }, QStringLiteral("1")) },
        { "text style without backgroundColor",
            with({ "edits", "textStyles", 0, "backgroundColor" }, std::nullopt) },
        { "keystroke mode AllKeys", with({ "edits", "keystrokes", "mode" }, QStringLiteral("AllKeys")) },
        { "filler word that is a number", with({ "edits", "fillerWords", "alsoCut" }, QJsonArray { 1 }) },
        { "dead air padding as text", with({ "edits", "deadAir", "padding" }, QStringLiteral("0.5")) },
        { "cut without end", with({ "edits", "cuts", 0 }, QJsonObject { { "start", 1 } }) },
        { "name as a number", with({ "name" }, 5) },
        { "clips as an object", with({ "clips" }, QJsonObject()) },
        { "flag as a number", with({ "audio", "micMuted" }, 0) },
        { "UUID in braces", with({ "id" }, QLatin1Char('{') + uuid + QLatin1Char('}')) },
        { "UUID without dashes", with({ "id" }, QString(uuid).remove(QLatin1Char('-'))) },
        { "UUID with a bad digit", with({ "id" }, QString(uuid).replace(0, 1, QLatin1Char('g'))) },
        { "date with a space", with({ "createdAt" }, QStringLiteral("2025-03-04 09:15:30.125Z")) },
        { "date as a number", with({ "createdAt" }, 1700000000) },
        { "date with an impossible day",
            with({ "clips", 0, "recordedAt" }, QStringLiteral("2025-02-30T00:00:00Z")) },
        { "rect as an object", with({ "clips", 0, "captureFrame" }, QJsonObject { { "x", 0 } }) },
        { "background kind Solid", with({ "look", "background", "kind" }, QStringLiteral("Solid")) },
    };
    // The documents are decoded objects already, so a throw comes from Project::fromJson and not
    // from parsing. The label tells which case was accepted by mistake.
    for (const Case &c : cases) {
        EXPECT_THROW(Project::fromJson(c.document), DecodeError) << c.what;
    }
    // The untouched fixture reads, so each case fails for its own change.
    EXPECT_NO_THROW(Project::fromJson(with({ "name" }, QStringLiteral("Fine"))));
}

TEST(ProjectJson, BadDateMessageNamesTheText)
{
    // EXPECT_THROW would check only the type. Catching the error by hand allows its text and path
    // to be compared, and FAIL() covers the case where nothing is thrown.
    try {
        Project::fromJson(with({ "createdAt" }, QStringLiteral("2024-05-01 10:00:00Z")));
        FAIL() << "read a bad date";
    } catch (const DecodeError &error) {
        EXPECT_EQ(error.description(), QStringLiteral("Bad date 2024-05-01 10:00:00Z"));
        EXPECT_EQ(error.codingPath(), QStringLiteral("createdAt"));
    }
}

TEST(ProjectJson, NumbersThatAreNotFiniteNeverReadOrWrite)
{
    QByteArray text = fixture("kitchen_sink_project.json");
    for (const char *number : { "1e999", "-1e999", "1E400" }) {
        QByteArray overflowing = text;
        // The overflow has to be put into the text, since it arises when the number is parsed:
        // 1e999 is beyond the largest double, about 1.8e308. The replacement needs this exact
        // spelling and spacing in the fixture, and the assertion below stops the test if nothing
        // was replaced.
        overflowing.replace("\"duration\": 10.5", QByteArray("\"duration\": ") + number);
        ASSERT_NE(overflowing, text);
        EXPECT_THROW(readProject(overflowing), DecodeError) << number;
    }

    Project project(QStringLiteral("P"), std::nullopt);
    project.look.padding = std::numeric_limits<double>::infinity();
    EXPECT_THROW(writeProject(project), EncodeError);
    // Back to a finite number, so that the next throw can come only from the NaN. The two writes
    // cover a plain field and an element of a list.
    project.look.padding = 0.07;
    project.edits.splits = { std::numeric_limits<double>::quiet_NaN() };
    EXPECT_THROW(writeProject(project), EncodeError);

    // A hand-built object too: Qt on its own would write null.
    EXPECT_THROW(JsonCoder::encodeCompact(QJsonObject { { "x", qInf() } }), EncodeError);
}

TEST(ProjectJson, OptionalFieldsAreLeftOutAndStayAbsent)
{
    const Clip clip(5, { 1920, 1080 }, { 0, 0, 1920, 1080 }, SourceKind::display, QStringLiteral("Display"));
    const QJsonObject object = clip.toJson();
    for (const char *key : { "cameraFile", "micFile", "systemAudioFile", "voiceRanges", "name" })
        EXPECT_FALSE(object.contains(QLatin1String(key))) << key;
    const Clip back = Clip::fromJson(object);
    // The optionals are tested for being set, not for being empty, so a reader that filled in an
    // empty string or list would fail here.
    EXPECT_FALSE(back.cameraFile || back.micFile || back.systemAudioFile || back.voiceRanges || back.name);
    // recordedAt keeps milliseconds, which is all a date carries here.
    EXPECT_EQ(back, clip);
}

TEST(ProjectJson, MissingRecordsTakeTheirDefaultsButEmptyStrictOnesFail)
{
    // A portrait clip makes the test meaningful: with "look" removed, a reader that derived the
    // aspect from 1080 by 1920 would give vertical instead of the default wide.
    QJsonObject portrait = with({"clips", 0, "pixelSize"}, QJsonArray{1080, 1920});
    portrait.remove(QStringLiteral("look"));
    portrait.remove(QStringLiteral("camera"));
    // Only the constructor derives the aspect from a clip, never the reader.
    const Project p = Project::fromJson(portrait);
    EXPECT_EQ(p.look.canvasAspect, CanvasAspect::wide);
    EXPECT_EQ(p.camera, CameraStyle());
    // A missing camera takes the defaults, but one that is present must be complete. An empty
    // object is therefore an error and not a request for defaults.
    EXPECT_THROW(Project::fromJson(QJsonObject { { "camera", QJsonObject() } }), DecodeError);
    EXPECT_EQ(Project::fromJson(QJsonObject { { "status", "recovered" } }).status, ProjectStatus::recovered);
    // Null counts as missing.
    EXPECT_EQ(Project::fromJson(QJsonObject { { "name", QJsonValue() } }).name, QStringLiteral("Untitled"));
}

TEST(Project, NewProjectTakesItsAspectFromTheClip)
{
    struct Case {
        Size pixels;
        CanvasAspect aspect;
    };
    // The sizes cover one example of each aspect, such as 1440 by 1080, which is 4:3 and gives
    // standard. The last has a height of zero, for which no ratio exists, and it must fall back to
    // wide.
    const Case cases[] = { { { 1920, 1080 }, CanvasAspect::wide }, { { 1440, 1080 }, CanvasAspect::standard },
        { { 1000, 1000 }, CanvasAspect::square }, { { 1080, 1920 }, CanvasAspect::vertical },
        { { 1920, 0 }, CanvasAspect::wide } };
    for (const Case &c : cases) {
        const Clip clip(0, c.pixels, {}, SourceKind::display, QString());
        const Project p(QStringLiteral("Take"), clip);
        EXPECT_EQ(p.look.canvasAspect, c.aspect) << c.pixels.width << "x" << c.pixels.height;
        EXPECT_EQ(p.mainClip(), clip);
    }
    const Project empty(QStringLiteral("Empty"), std::nullopt);
    EXPECT_EQ(empty.look.canvasAspect, CanvasAspect::wide);
    EXPECT_FALSE(empty.mainClip());
    EXPECT_EQ(empty.status, ProjectStatus::complete);
    EXPECT_EQ(empty.formatVersion, Project::currentFormatVersion);
    EXPECT_EQ(empty.edits, Edits());
}

TEST(Project, EqualityCoversCreationDateAndClipOrder)
{
    Project a(QStringLiteral("A"), std::nullopt);
    const Clip one(1, { 10, 10 }, {}, SourceKind::display, QStringLiteral("one"));
    const Clip two(2, { 10, 10 }, {}, SourceKind::window, QStringLiteral("two"));
    a.clips = { one, two };
    // The copy shares the id, the creation date and the clips with the first project, so each
    // inequality below comes from the one thing that was changed.
    Project b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.mainClip(), one);
    b.clips = { two, one };
    EXPECT_NE(a, b);
    // Restores the clip order before the date is changed. One millisecond is the smallest step
    // that a QDateTime holds, so equality may not round dates to seconds.
    b = a;
    b.createdAt = a.createdAt.addMSecs(1);
    EXPECT_NE(a, b);
}
