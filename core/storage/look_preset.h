#pragma once

#include "core/model/look.h"
#include "core/model/project.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

namespace corvelle {

// A named, reusable look, camera and cursor setting. Presets are identified by name in the application,
// because the built-in ones get a new id on every load.
struct LookPreset {
    QUuid id;
    QString name;
    Look look;
    CameraStyle camera;
    CursorStyle cursor;
    bool builtIn = false;
    // The file the preset was loaded from (empty when none); neither stored nor compared, so a preset whose
    // file name is not its id can still be renamed and deleted.
    QString sourceFile;

    LookPreset() = default;
    // A new id and the given values.
    LookPreset(QString name, Look look, CameraStyle camera, CursorStyle cursor, bool builtIn);
    // The project's look, camera and cursor as they are; a new id, not built in.
    LookPreset(QString name, const Project &project);

    // The preset's look, camera and cursor, except that the project keeps its canvas aspect and its camera
    // crop and default layout.
    void apply(Project &project) const;

    // Names read from files keep at most this many characters.
    static constexpr qsizetype largestNameLength = 200;

    // Strict: all six keys, and every key of the records inside, are required. A longer name is cut to
    // largestNameLength characters.
    static LookPreset fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;

    bool operator==(const LookPreset &other) const
    {
        return id == other.id && name == other.name && look == other.look && camera == other.camera
            && cursor == other.cursor && builtIn == other.builtIn;
    }
};

// The built-in presets and the user's preset files in the presets folder.
namespace PresetStore {

// The generic data folder followed by "Wendlow/Presets"; not created here.
QString directory();
// "Violet dusk", "Graphite", "Soft blur", "Paper", "Edge to edge", with new ids on every call.
QList<LookPreset> builtIns();
// The built-ins, then the user presets sorted by name (locale-aware, case-insensitive, stable). Never fails.
QList<LookPreset> load();
QList<LookPreset> load(const QString &folder);
// Writes "<id>.json" (builtIn false) atomically and, when the preset came from another file of the
// presets folder, then removes that file. Returns the preset as stored. Throws.
LookPreset save(const LookPreset &preset);
LookPreset save(const LookPreset &preset, const QString &folder);
// Removes the preset's file (the one it came from, else "<id>.json"), only inside the presets folder.
// Never fails.
void remove(const LookPreset &preset);
void remove(const LookPreset &preset, const QString &folder);

} // namespace PresetStore

} // namespace corvelle
