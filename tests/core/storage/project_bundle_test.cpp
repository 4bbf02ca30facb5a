/*
 * Checks ProjectBundle on real folders, each test in its own temporary directory. The constructor
 * takes a path without creating anything, while create makes a new, empty folder under a free
 * name; documents are then written and read through the bundle. The tests pin down which error
 * type and text each failure gives: a missing document, malformed JSON, a refused write, a link
 * that leads outside, or a file that isn't regular. Where a write fails, they also compare the
 * bytes on disk to show that existing content survived.
 */
#include "core/storage/project_bundle.h"

#include "core/model/json_coder.h"
#include "core/storage/storage_error.h"
#include "support/storage_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <sys/stat.h>

using namespace corvelle;
using corvelle::test::readAll;
using corvelle::test::writeFile;

// Covers how create turns a project name into a folder name and what it does when that name is
// taken.
TEST(ProjectBundle, CreateCleansNamesAndCountsFreeSlots)
{
    QTemporaryDir dir;
    // None of these folders exist yet, so create has to make the whole chain. In the name, the
    // slash becomes a hyphen and the colon a dot.
    const QString library = dir.filePath(QStringLiteral("deep/er/Library"));
    EXPECT_EQ(QFileInfo(ProjectBundle::create(library, QStringLiteral("Demo/Part: 1")).url).fileName(),
        QStringLiteral("Demo-Part. 1.corvelle"));

    // Each call makes another folder, so the order of the checks below is part of the test.
    const auto take
        = [&] { return QFileInfo(ProjectBundle::create(library, QStringLiteral("Take")).url).fileName(); };
    EXPECT_EQ(take(), QStringLiteral("Take.corvelle"));
    EXPECT_EQ(take(), QStringLiteral("Take 2.corvelle"));
    EXPECT_EQ(take(), QStringLiteral("Take 3.corvelle"));
    // With 1 and 3 still present, the freed number 2 is used again: create takes the lowest free
    // number, not the one after the highest.
    QDir(library + QStringLiteral("/Take 2.corvelle")).removeRecursively();
    EXPECT_EQ(take(), QStringLiteral("Take 2.corvelle"));

    // A plain file blocks the name just as a folder does, and must not be replaced.
    writeFile(library + QStringLiteral("/Plain.corvelle"), "a file");
    EXPECT_EQ(QFileInfo(ProjectBundle::create(library, QStringLiteral("Plain")).url).fileName(),
        QStringLiteral("Plain 2.corvelle"));
    // A new bundle has no project.json until writeProject is called, so reading it before then
    // fails.
    EXPECT_TRUE(QDir(library + QStringLiteral("/Take.corvelle")).isEmpty());

    writeFile(dir.filePath(QStringLiteral("file")), "x");
    EXPECT_THROW(ProjectBundle::create(dir.filePath(QStringLiteral("file/sub")), QStringLiteral("X")),
        FileSystemError);
}

TEST(ProjectBundle, CreateFailuresNameTheSystemsReason)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("file")), "x");
    // Turns the outcome into text. "created" matches none of the expected messages, so a call that
    // wrongly succeeds fails the comparison too.
    const auto failure = [](const QString &folder, const QString &name) -> std::string {
        try {
            ProjectBundle::create(folder, name);
        } catch (const FileSystemError &error) {
            return error.message().toStdString();
        }
        return "created";
    };
    // The library folder cannot be made under a file; the bundle's own name is too long for the disk.
    EXPECT_EQ(failure(dir.filePath(QStringLiteral("file/sub")), QStringLiteral("X")),
        QStringLiteral("Couldn't create the folder %1. Not a directory.").arg(dir.filePath(QStringLiteral("file/sub"))).toStdString());
    // Common Linux file systems allow 255 bytes in a name, so 300 letters plus the extension are
    // refused. The expected message gives only the folder name here, but the full path when the
    // library folder fails.
    const QString longName(300, QLatin1Char('n'));
    EXPECT_EQ(failure(dir.path(), longName),
        QStringLiteral("Couldn't create the folder %1.corvelle. File name too long.").arg(longName).toStdString());
}

TEST(ProjectBundle, ReadWriteRoundTripKeepsMilliseconds)
{
    QTemporaryDir dir;
    const ProjectBundle bundle = ProjectBundle::create(dir.path(), QStringLiteral("Demo"));
    Project project(QStringLiteral("Demo"),
        Clip(3, Size { 1920, 1080 }, Rect {}, SourceKind::display, QStringLiteral("D")));
    // The last three digits are the point: 123 ms would be lost if dates were stored in whole
    // seconds, and the equality check below would fail.
    project.createdAt = QDateTime::fromMSecsSinceEpoch(1735000000123, Qt::UTC).addMSecs(0);
    bundle.writeProject(project);
    EXPECT_EQ(bundle.readProject(), project);

    const QByteArray text = readAll(bundle.url + QStringLiteral("/project.json"));
    // A line break and exactly four spaces before the key show both the indentation and that
    // "audio" sits at the top level.
    EXPECT_TRUE(text.contains("\n    \"audio\"")) << "pretty-printed with sorted keys";
    EXPECT_TRUE(text.contains(JsonCoder::formatDate(project.createdAt).toUtf8()));
}

TEST(ProjectBundle, ReadErrors)
{
    QTemporaryDir dir;
    const ProjectBundle bundle(dir.filePath(QStringLiteral("Demo.corvelle")));
    // The folder exists but is empty, so the error must be about the missing document and not
    // about a missing bundle.
    QDir().mkpath(bundle.url);
    try {
        bundle.readProject();
        FAIL();
    } catch (const ProjectBundleError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Demo.corvelle has no project.json."));
        EXPECT_EQ(error.kind(), ProjectBundleError::Kind::missingProjectFile);
    }

    // One JSON text and whether readProject must accept it.
    struct Case {
        QByteArray json;
        bool reads;
    };
    // Accepted dates may have whole seconds, a fraction or an offset from UTC. Refused are a space
    // in place of the T, a number, cut-off JSON and a top-level array. The accepted rows also show
    // that every key besides createdAt may be absent.
    const Case cases[] = {
        { R"({"createdAt":"2024-05-01T10:00:00Z"})", true },
        { R"({"createdAt":"2024-05-01T10:00:00.250Z"})", true },
        { R"({"createdAt":"2024-05-01T10:00:00+02:00"})", true },
        { R"({"createdAt":"2024-05-01 10:00:00Z"})", false },
        { R"({"createdAt":12})", false },
        { R"({"name":)", false },
        { R"([])", false },
    };
    for (const Case &c : cases) {
        writeFile(bundle.url + QStringLiteral("/project.json"), c.json);
        if (c.reads) {
            EXPECT_NO_THROW(bundle.readProject()) << c.json.constData();
        } else {
            EXPECT_THROW(bundle.readProject(), DecodeError) << c.json.constData();
        }
    }
    // The loop checks only the exception type, so one bad date is read again to check that its
    // text is quoted in the description.
    writeFile(bundle.url + QStringLiteral("/project.json"), R"({"createdAt":"2024-05-01 10:00:00Z"})");
    try {
        bundle.readProject();
        FAIL();
    } catch (const DecodeError &error) {
        EXPECT_EQ(error.description(), QStringLiteral("Bad date 2024-05-01 10:00:00Z"));
    }
}

TEST(ProjectBundle, WriteFailureKeepsTheOldDocument)
{
    QTemporaryDir dir;
    const ProjectBundle bundle = ProjectBundle::create(dir.path(), QStringLiteral("Demo"));
    Project project(QStringLiteral("Old"), std::nullopt);
    bundle.writeProject(project);
    const QByteArray before = readAll(bundle.url + QStringLiteral("/project.json"));

    Project infinite = project;
    // JSON has no way to write infinity, so encoding must fail; the final byte comparison shows
    // the stored file was not touched.
    infinite.edits.trimEnd = std::numeric_limits<double>::infinity();
    EXPECT_THROW(bundle.writeProject(infinite), EncodeError);
    {
        // Writes beyond 64 bytes fail while this object lives, which is less than the document
        // needs. The block ends the limit before the checks that follow.
        const test::FileSizeLimit limit(64);
        // The new name makes the bytes differ from the old document, so a write that got through
        // would show in the comparison.
        project.name = QStringLiteral("New");
        EXPECT_THROW(bundle.writeProject(project), FileSystemError);
    }
    EXPECT_EQ(readAll(bundle.url + QStringLiteral("/project.json")), before);
    // writeProject doesn't create a missing bundle folder; it reports the failure.
    EXPECT_THROW(
        ProjectBundle(dir.filePath(QStringLiteral("gone.corvelle"))).writeProject(project), FileSystemError);
}

TEST(ProjectBundle, ExistsGoesThroughTheResolver)
{
    QTemporaryDir dir;
    const ProjectBundle bundle = ProjectBundle::create(dir.path(), QStringLiteral("Demo"));
    const QString staged = QStringLiteral("clips/0B0E9E34-7D6E-4C8B-9C51-3C8B1F1E2A10/screen.mov");
    // Checked before the file is made, so the later true result comes from the file and not from
    // the form of the path.
    EXPECT_FALSE(bundle.exists(staged));
    writeFile(bundle.url + QLatin1Char('/') + staged, "x");
    EXPECT_TRUE(bundle.exists(staged));
    // A folder counts as existing too.
    EXPECT_TRUE(bundle.exists(QStringLiteral("clips")));

    writeFile(dir.filePath(QStringLiteral("outside.mov")), "x");
    // The link target exists, so the false results below mean that the path leaves the bundle, not
    // that nothing is there. They cover a link, a parent step and an absolute path.
    ASSERT_TRUE(
        QFile::link(dir.filePath(QStringLiteral("outside.mov")), bundle.url + QStringLiteral("/screen.mov")));
    EXPECT_FALSE(bundle.exists(QStringLiteral("screen.mov")));
    EXPECT_FALSE(bundle.exists(QStringLiteral("../outside.mov")));
    EXPECT_FALSE(bundle.exists(dir.filePath(QStringLiteral("outside.mov"))));
    EXPECT_FALSE(bundle.file(QStringLiteral("../outside.mov")));

    // A project.json that is a link out of the bundle is not read, and the error says why.
    writeFile(dir.filePath(QStringLiteral("other.json")), "{}");
    ASSERT_TRUE(QFile::link(
        dir.filePath(QStringLiteral("other.json")), bundle.url + QStringLiteral("/project.json")));
    try {
        bundle.readProject();
        FAIL();
    } catch (const FileSystemError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Couldn't read project.json: it leads outside the project."));
    }
    // Nor written: QSaveFile would write through the link into the file outside.
    EXPECT_THROW(bundle.writeProject(Project(QStringLiteral("X"), std::nullopt)), FileSystemError);
    // The exception alone would not prove that the write was stopped in time; the unchanged
    // content outside does.
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("other.json"))), "{}");
    // The same rule is checked for the transcript and the events, since each document has its own
    // write method.
    ASSERT_TRUE(QFile::link(
        dir.filePath(QStringLiteral("other.json")), bundle.url + QStringLiteral("/transcript.json")));
    EXPECT_THROW(bundle.writeTranscript(Transcript()), FileSystemError);
    ASSERT_TRUE(
        QFile::link(dir.filePath(QStringLiteral("other.json")), bundle.url + QStringLiteral("/events.json")));
    EXPECT_THROW(bundle.writeEvents(EventLog()), FileSystemError);
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("other.json"))), "{}");
}

TEST(ProjectBundle, EqualityAndHashUseTheExactUrl)
{
    EXPECT_EQ(ProjectBundle(QStringLiteral("/a/B.corvelle")), ProjectBundle(QStringLiteral("/a/B.corvelle")));
    // Case counts, even where a file system would treat both paths as one folder.
    EXPECT_NE(ProjectBundle(QStringLiteral("/a/B.corvelle")), ProjectBundle(QStringLiteral("/a/b.corvelle")));
    // The path is cleaned once when the bundle is made.
    EXPECT_EQ(ProjectBundle(QStringLiteral("/a/B.corvelle")), ProjectBundle(QStringLiteral("/a/./B.corvelle/")));
    // Equal bundles must have equal hashes, or lookups in a QHash or QSet would miss them.
    EXPECT_EQ(qHash(ProjectBundle(QStringLiteral("/a/B.corvelle"))),
        qHash(ProjectBundle(QStringLiteral("/a/B.corvelle"))));
}

// A FIFO in place of a bundle file must not block its reader.
TEST(ProjectBundle, FifosAreRefusedAtOnce)
{
    QTemporaryDir dir;
    const ProjectBundle bundle(dir.filePath(QStringLiteral("Demo.corvelle")));
    QDir().mkpath(bundle.url);
    // Opening a FIFO for reading normally waits until some process opens it for writing. Nobody
    // does here, so a reader that opened it that way would hang the test.
    for (const QString &name : { BundleFile::project, BundleFile::events, BundleFile::transcript })
        ASSERT_EQ(::mkfifo(QFile::encodeName(bundle.url + QLatin1Char('/') + name).constData(), 0600), 0);
    try {
        bundle.readProject();
        FAIL();
    } catch (const FileSystemError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Couldn't read project.json. It isn't a regular file."));
    }
    // The two side documents are optional to a reader: it gets an empty log or no transcript,
    // whereas readProject throws.
    EXPECT_TRUE(bundle.readEvents().events.isEmpty());
    EXPECT_FALSE(bundle.readTranscript());
}

TEST(ProjectBundle, TrailingSlashKeepsTheName)
{
    QTemporaryDir dir;
    // QFileInfo gives an empty file name for a path that ends in a slash, so without cleaning the
    // message below would lose the bundle's name.
    const ProjectBundle bundle(dir.filePath(QStringLiteral("Empty.corvelle/")));
    EXPECT_EQ(bundle.url, dir.filePath(QStringLiteral("Empty.corvelle")));
    QDir().mkpath(bundle.url);
    try {
        bundle.readProject();
        FAIL();
    } catch (const ProjectBundleError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Empty.corvelle has no project.json."));
    }
}
