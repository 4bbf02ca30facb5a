/*
 * Turns look, camera and cursor settings into named presets and back, and keeps the user's presets
 * as JSON files in one folder. load puts fresh built-ins ahead of the files that decode and
 * records each file's path in `sourceFile`. save and remove use that path to find the file again
 * when isInside accepts it, and otherwise derive the name from the id. After a save the caller
 * should go on with the returned preset, whose `sourceFile` is the file just written.
 */
#include "core/storage/look_preset.h"

#include "core/model/json_coder.h"
#include "core/model/json_record.h"
#include "core/storage/atomic_file.h"
#include "core/storage/bundle_path.h"
#include "core/storage/storage_error.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <QStandardPaths>

#include <algorithm>

namespace corvelle {

LookPreset::LookPreset(QString name, Look look, CameraStyle camera, CursorStyle cursor, bool builtIn)
    : id(QUuid::createUuid())
    , name(std::move(name))
    , look(std::move(look))
    , camera(std::move(camera))
    , cursor(std::move(cursor))
    , builtIn(builtIn)
{
}

LookPreset::LookPreset(QString name, const Project &project)
    : LookPreset(std::move(name), project.look, project.camera, project.cursor, false)
{
}

void LookPreset::apply(Project &project) const
{
    // These three values are set aside first because the assignments below replace the whole
    // records that hold them.
    const CanvasAspect aspect = project.look.canvasAspect;
    const Rect crop = project.camera.crop;
    const LayoutKind layout = project.camera.defaultLayout;
    project.look = look;
    project.look.canvasAspect = aspect;
    project.camera = camera;
    project.camera.crop = crop;
    project.camera.defaultLayout = layout;
    project.cursor = cursor;
}

namespace {

// The first `limit` user-perceived characters of a name.
QString cutName(const QString &name, qsizetype limit)
{
    // A user-perceived character takes at least one UTF-16 unit, so a name with no more units than
    // `limit` cannot be too long.
    if (name.size() <= limit)
        return name;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    qsizetype end = 0;
    // Stepping by grapheme keeps an accent with its letter: for "e", a combining accent and "x"
    // with a limit of 1, `end` becomes 2 and both units of the first character stay.
    for (qsizetype n = 0; n < limit; ++n) {
        const qsizetype next = finder.toNextBoundary();
        // The finder gives -1 past the end of the name. `end` is then already the full length, so
        // a name with many units but few characters is kept whole.
        if (next < 0)
            break;
        end = next;
    }
    return name.left(end);
}

} // namespace

LookPreset LookPreset::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader reader(value, path);
    LookPreset preset;
    preset.id = reader.required<QUuid>("id");
    // A name of a hundred thousand characters would only stretch every view that shows it.
    preset.name = cutName(reader.required<QString>("name"), largestNameLength);
    preset.look = reader.required<Look>("look");
    preset.camera = reader.required<CameraStyle>("camera");
    preset.cursor = reader.required<CursorStyle>("cursor");
    preset.builtIn = reader.required<bool>("builtIn");
    return preset;
}

QJsonObject LookPreset::toJson() const
{
    RecordWriter writer;
    writer.put("builtIn", builtIn)
        .put("camera", camera)
        .put("cursor", cursor)
        .put("id", id)
        .put("look", look)
        .put("name", name);
    return writer.object();
}

namespace PresetStore {

namespace {

QString fileNameFor(const QUuid &id)
{
    // save and remove both build the name here, so its spelling must stay the same for presets
    // without a usable `sourceFile` to be found again.
    return id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json");
}

// Whether a path names a direct entry of the presets folder.
bool isInside(const QString &path, const QString &folder)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // The comparison is by text and resolves no links. For the folder "/p" the path "/p/a.json"
    // passes and "/p/sub/a.json" does not. "/p/.." also has "/p" as its parent, which is why the
    // dot names are refused separately.
    return QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(QDir(folder).absolutePath())
        && info.fileName() != QLatin1String(".") && info.fileName() != QLatin1String("..");
}

} // namespace

QString directory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Wendlow/Presets"));
}

QList<LookPreset> builtIns()
{
    const auto hex = [](const char *text) { return RGBA::fromHex(QString::fromLatin1(text), 1); };
    QList<LookPreset> presets;
    presets.append(LookPreset(QStringLiteral("Violet dusk"), Look(), CameraStyle(), CursorStyle(), true));

    // Fields not set here keep the defaults of their records, so changing those defaults changes
    // the built-in presets as well.
    Look graphite;
    graphite.background.kind = BackgroundKind::solid;
    graphite.background.color = hex("#1C1C22");
    presets.append(LookPreset(QStringLiteral("Graphite"), graphite, CameraStyle(), CursorStyle(), true));

    Look softBlur;
    softBlur.background.kind = BackgroundKind::blur;
    softBlur.background.blur = 70;
    softBlur.padding = 0.08;
    CameraStyle bordered;
    bordered.borderWidth = 3;
    bordered.borderColor = RGBA(1, 1, 1, 0.9);
    presets.append(LookPreset(QStringLiteral("Soft blur"), softBlur, bordered, CursorStyle(), true));

    Look paper;
    paper.background.kind = BackgroundKind::gradient;
    paper.background.color = hex("#EDEBE6");
    paper.background.color2 = hex("#D9D4CB");
    paper.background.angle = 90;
    paper.shadow = 0.35;
    CursorStyle darkClicks;
    darkClicks.clickColor = hex("#1B1B22");
    presets.append(LookPreset(QStringLiteral("Paper"), paper, CameraStyle(), darkClicks, true));

    Look edge;
    edge.padding = 0;
    edge.cornerRadius = 0;
    edge.shadow = 0;
    CameraStyle square;
    square.shape = CameraShape::roundedSquare;
    presets.append(LookPreset(QStringLiteral("Edge to edge"), edge, square, CursorStyle(), true));
    return presets;
}

QList<LookPreset> load(const QString &folder)
{
    QList<LookPreset> user;
    const QDir dir(folder);
    const QStringList names
        = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        // The name ".json" has the right suffix but nothing before it, and its length of 5 rules
        // it out. The suffix test is case-sensitive, so "A.JSON" is skipped.
        if (QFileInfo(name).suffix() != QLatin1String("json") || name.size() <= 5)
            continue;
        const std::optional<QByteArray> bytes = AtomicFile::readWhole(dir.filePath(name));
        if (!bytes)
            continue;
        // Decoding errors are caught per file, so one damaged preset drops out alone and the rest
        // still load.
        try {
            LookPreset preset = LookPreset::fromJson(JsonCoder::decodeObject(*bytes));
            preset.sourceFile = dir.filePath(name);
            user.append(preset);
        } catch (const Error &) {
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that compare equal, such as "Demo" and "demo", stay in the file name order of the
    // listing above because the sort is stable.
    std::stable_sort(user.begin(), user.end(),
        [&](const LookPreset &a, const LookPreset &b) { return collator.compare(a.name, b.name) < 0; });
    // The built-ins are joined after the sorting, which keeps them first and in their own order.
    return builtIns() + user;
}

QList<LookPreset> load()
{
    return load(directory());
}

LookPreset save(const LookPreset &preset, const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw FileSystemError(
            QStringLiteral("Couldn't create the folder %1.").arg(QDir::toNativeSeparators(folder)));
    // The caller's preset stays unchanged. Saving a built-in one yields a user preset with the
    // same id.
    LookPreset stored = preset;
    stored.builtIn = false;
    const QByteArray bytes = JsonCoder::encodePretty(stored.toJson());
    // QSaveFile writes through a symlink to its target: a preset file must stay inside the folder.
    const std::optional<QString> resolved = BundlePath::resolve(folder, fileNameFor(stored.id));
    if (!resolved)
        throw FileSystemError(QStringLiteral("Couldn't write %1: it leads outside the presets folder.")
                                  .arg(fileNameFor(stored.id)));
    const QString target = *resolved;
    AtomicFile::write(target, bytes);
    // A preset read from a file not named by its id moves to <id>.json; the old file goes after the write.
    if (isInside(preset.sourceFile, folder)
        && QFileInfo(preset.sourceFile).fileName() != fileNameFor(stored.id))
        QFile::remove(preset.sourceFile);
    stored.sourceFile = target;
    return stored;
}

LookPreset save(const LookPreset &preset)
{
    return save(preset, directory());
}

void remove(const LookPreset &preset, const QString &folder)
{
    // A `sourceFile` that is empty or outside the folder is ignored in favour of the id's file
    // name, so a stray path cannot delete a file elsewhere.
    const QString path = isInside(preset.sourceFile, folder) ? preset.sourceFile
                                                             : QDir(folder).filePath(fileNameFor(preset.id));
    // isDir follows links, so a link to a folder is left in place just like a folder.
    if (QFileInfo(path).isDir())
        return;
    QFile::remove(path);
}

void remove(const LookPreset &preset)
{
    remove(preset, directory());
}

} // namespace PresetStore

} // namespace corvelle
