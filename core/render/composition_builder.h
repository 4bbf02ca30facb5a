#pragma once

#include "core/media/audio_mix.h"
#include "core/media/composition.h"
#include "core/media/media_asset.h"
#include "core/media/video_composition.h"
#include "core/model/errors.h"
#include "core/model/look.h"
#include "core/model/project.h"
#include "core/model/recording_timeline.h"
#include "core/model/time_range.h"
#include "core/model/timeline_map.h"
#include "core/render/scene_box.h"
#include "core/render/video_compositor.h"
#include "core/storage/project_bundle.h"
#include "core/storage/video_probe.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace corvelle {

class RenderScene;
class OverlayLaneTracks;

class CompositionError : public Error {
public:
    enum class Case { noScreenTrack, emptyTimeline };
    explicit CompositionError(Case c);
    // noScreenTrack because the main clip's screen file cannot be used: "The screen recording
    // “screen.mov” can't be used: it is empty."
    CompositionError(const QString &screenFile, VideoProbe::MovieProblem problem);
    Case errorCase() const noexcept { return m_case; }
    const std::optional<VideoProbe::MovieProblem> &screenProblem() const noexcept { return m_screenProblem; }
    bool operator==(const CompositionError &other) const { return m_case == other.m_case; }

private:
    Case m_case;
    std::optional<VideoProbe::MovieProblem> m_screenProblem;
};

struct AudioKind {
    int32_t id = 0;
    bool isMic = false;
    bool operator==(const AudioKind &) const = default;
};

// A project made playable: its composition (every kept piece of every recording, cut, joined and
// re-timed, all main tracks of equal length), the video composition that draws each frame through the
// compositor, the audio mix and the scene box the compositor reads. Copies share the objects.
struct BuiltComposition {
    std::shared_ptr<Composition> composition;
    VideoComposition videoComposition;
    AudioMix audioMix;
    std::shared_ptr<SceneBox> box;
    MediaTime duration;
    int32_t screenTrackID = 0;
    std::optional<int32_t> cameraTrackID;
    OverlayTrackIDs overlayTrackIDs;
    QList<AudioKind> audioKinds;
    // Why the main clip's screen file cannot be used while other clips play; nothing when it can.
    std::optional<VideoProbe::MovieProblem> mainScreenProblem;

    // A new video composition drawn by CorvelleCompositor: frame duration 1/fps, the render size,
    // one RenderInstruction over the whole duration, BT.709 colour.
    VideoComposition makeVideoComposition(QSizeF renderSize, int fps, bool highQuality) const;
};

namespace CompositionBuilder {

enum Role { screen = 0, camera = 1, mic = 2, system = 3 };

// The loaded source tracks of one clip, by role, with their time ranges (a zero range when the file
// named no usable time).
struct ClipTracks {
    std::optional<AssetTrack> screen;
    std::optional<VideoProbe::MovieProblem> screenProblem; // why there is no screen track
    std::optional<AssetTrack> camera;
    std::optional<AssetTrack> mic;
    std::optional<AssetTrack> system;
    QMap<int, MediaTimeRange> ranges;

    const std::optional<AssetTrack> &track(int role) const;
};

// Opens each bundle file once per build. File names come from project.json and are resolved inside
// the bundle only; a name that leads out of it, a missing file or one FFmpeg cannot read gives no
// track, never an error. A screen file counts only where VideoProbe finds no problem with it (the
// problem is kept).
class AssetLoader {
public:
    explicit AssetLoader(QString bundleFolder);
    std::optional<AssetTrack> firstTrack(const std::optional<QString> &relativeName, MediaType type);
    ClipTracks loadClipTracks(const Clip &clip, const Project &project);
    const QString &bundleFolder() const { return m_bundleFolder; }
    int openedCount() const { return int(m_cache.size()); }

private:
    QString m_bundleFolder;
    QHash<QString, std::shared_ptr<const Asset>> m_cache; // null: tried and failed
    QHash<QString, std::optional<VideoProbe::MovieProblem>> m_movies; // screen files by absolute path
};

// What a build reads of the render scene.
struct BuildInputs {
    const Project &project;
    const TimelineMap &timeline;
    const RecordingTimeline &recordings;
    const QList<TimeRange> &muteRanges;
};

// Builds the composition of a scene; every clip file is resolved inside the bundle. Throws
// CompositionError (noScreenTrack, naming the main clip's screen file and its problem when no clip has
// a usable one; emptyTimeline); a single unreadable file never throws.
BuiltComposition build(
    const ProjectBundle &bundle, const std::shared_ptr<const RenderScene> &scene, QSizeF renderSize, int fps);
// The same with the bundle named by its folder.
BuiltComposition build(
    const QString &bundleFolder, const std::shared_ptr<const RenderScene> &scene, QSizeF renderSize, int fps);
// The same from the parts of a scene; the box holds `scene` (which may be null in tests).
BuiltComposition build(const QString &bundleFolder, const BuildInputs &inputs,
    std::shared_ptr<const RenderScene> scene, QSizeF renderSize, int fps);

// A fresh mix over every audio track of the composition, with the given volumes, mute switches and
// muted output ranges.
AudioMix audioMix(
    const BuiltComposition &built, const AudioSettings &audio, bool micTrack, const QList<TimeRange> &mutes);

// Volume v except inside the muted ranges (output seconds), where it is 0, switching abruptly.
// Overlapping ranges are carried as one: the volume comes back only after the last of them ends.
void applyMutes(AudioMixInputParameters &parameters, const QList<TimeRange> &mutes, float volume);

// Overlay lanes: the tracks of each lane with playable items, in lane order, and the fill of one piece.
QList<std::shared_ptr<OverlayLaneTracks>> makeOverlayLaneTracks(
    const Project &project, Composition &composition, AssetLoader &loader);
void insertOverlayPiece(const TimelinePiece &piece, const MediaTime &outputStart,
    const MediaTime &outputLength, bool retimed, OverlayLaneTracks &lane);

// Fills a track with one source range laid at `at`: gaps where the source track has no material.
void insertClipped(CompositionTrack &track, const std::optional<AssetTrack> &source,
    const std::optional<MediaTimeRange> &loaded, const MediaTimeRange &sourceRange, const MediaTime &at);

} // namespace CompositionBuilder
} // namespace corvelle
