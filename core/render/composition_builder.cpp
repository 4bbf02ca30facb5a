/*
 * Builds the playable form of a project: one composition, its audio mix, its video composition and
 * the scene box. The build loads each clip's tracks through the asset loader, adds one main track
 * per role in use, then walks the timeline pieces with a single output cursor. Each main track
 * receives the same length per slice, as media or as empty time, so picture and sound stay
 * aligned. Audio levels are set afterwards, in output time, and can be recomputed later from the
 * track kinds recorded here.
 */
#include "core/render/composition_builder.h"

#include "core/render/overlay_lane_tracks.h"
#include "core/render/render_scene.h"
#include "core/storage/bundle_path.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace corvelle {

namespace {

MediaTime t(double seconds)
{
    return MediaTime::fromSeconds(seconds);
}

QString compositionMessage(CompositionError::Case c)
{
    // There is no default label, so a compiler with switch warnings can point out a case added
    // later; the empty text below is reached only by a value outside the enum.
    switch (c) {
    case CompositionError::Case::noScreenTrack:
        return QStringLiteral("The recording has no screen video.");
    case CompositionError::Case::emptyTimeline:
        return QStringLiteral("Everything has been cut \u2014 nothing left to play.");
    }
    return {};
}

// The project's own first recording lies at the bundle root; staged clips live in "clips/<id>/".
bool liesAtBundleRoot(const QString &screenFile)
{
    // "screen.mov" and "./screen.mov" count as root, "clips/a/screen.mov" does not. Only the text
    // of the name is examined, not the disk.
    const int slash = screenFile.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return true;
    const QString folder = screenFile.left(slash);
    return folder.isEmpty() || folder == QLatin1String(".");
}

} // namespace

CompositionError::CompositionError(Case c)
    : Error(compositionMessage(c))
    , m_case(c)
{
}

// The message reads the problem's reason before the member takes the problem over by move: the
// base class is initialised first, so this order holds.
CompositionError::CompositionError(const QString &screenFile, VideoProbe::MovieProblem problem)
    : Error(QStringLiteral("The screen recording \u201C%1\u201D can't be used: %2.")
                .arg(screenFile, problem.reason))
    , m_case(Case::noScreenTrack)
    , m_screenProblem(std::move(problem))
{
}

namespace CompositionBuilder {

const std::optional<AssetTrack> &ClipTracks::track(int role) const
{
    // The enumerators are qualified because a bare name such as screen would mean the member here.
    // A number outside the first three roles yields the system track.
    switch (role) {
    case CompositionBuilder::screen:
        return this->screen;
    case CompositionBuilder::camera:
        return this->camera;
    case CompositionBuilder::mic:
        return this->mic;
    default:
        return this->system;
    }
}

AssetLoader::AssetLoader(QString bundleFolder)
    : m_bundleFolder(std::move(bundleFolder))
{
}

// Returns a copy of the file's first track of the type. The file's existence is checked before the
// cache, so a missing file leaves no entry and is looked for again on the next call.
std::optional<AssetTrack> AssetLoader::firstTrack(const std::optional<QString> &relativeName, MediaType type)
{
    if (!relativeName || relativeName->isEmpty())
        return std::nullopt;
    const std::optional<QString> path = BundlePath::resolve(m_bundleFolder, *relativeName);
    if (!path || !QFileInfo(*path).isFile())
        return std::nullopt;
    auto it = m_cache.find(*relativeName);
    if (it == m_cache.end()) {
        // Stays null when opening throws, and that null is cached too, so a file that several
        // roles or clips name is not tried again after a failure.
        std::shared_ptr<const Asset> asset;
        try {
            asset = Asset::open(*path);
        } catch (const MediaError &) {
        }
        it = m_cache.insert(*relativeName, asset);
    }
    if (!it.value())
        return std::nullopt;
    const AssetTrack *track = it.value()->firstTrack(type);
    if (!track)
        return std::nullopt;
    return *track;
}

ClipTracks AssetLoader::loadClipTracks(const Clip &clip, const Project &project)
{
    ClipTracks tracks;
    // A still picture or an empty file under the screen's name is no recording: it counts as missing,
    // as relink would refuse it.
    const std::optional<QString> screenPath = BundlePath::resolve(m_bundleFolder, clip.screenFile);
    // Three ways to a verdict: the name leads out of the bundle, the path was probed before, or it
    // is probed now and remembered. An empty verdict, meaning no problem, is remembered as well,
    // so clips sharing a screen file probe it once.
    if (!screenPath)
        tracks.screenProblem = VideoProbe::movieProblem(VideoProbe::MovieProblem::Kind::outsideProject);
    else if (const auto known = m_movies.constFind(*screenPath); known != m_movies.constEnd())
        tracks.screenProblem = *known;
    else
        tracks.screenProblem = m_movies.insert(*screenPath, VideoProbe::problem(*screenPath)).value();
    if (!tracks.screenProblem) {
        tracks.screen = firstTrack(clip.screenFile, MediaType::video);
        // FFmpeg took it for a movie and then could not open its video.
        if (!tracks.screen)
            tracks.screenProblem = VideoProbe::movieProblem(VideoProbe::MovieProblem::Kind::notAMovie);
    }
    tracks.camera = firstTrack(clip.cameraFile, MediaType::video);
    std::optional<QString> micFile = clip.micFile;
    const QString clean = QStringLiteral("mic.clean.m4a");
    // The cleaned sound is a single file at the bundle root, so it may replace only the microphone
    // of a clip recorded there; a clip in a subfolder would otherwise play another recording's
    // voice. Without the cleaned file the clip's own microphone file stays in use.
    if (project.audio.noiseReduction && clip.micFile && liesAtBundleRoot(clip.screenFile)) {
        const std::optional<QString> cleanPath = BundlePath::resolve(m_bundleFolder, clean);
        if (cleanPath && QFileInfo(*cleanPath).isFile())
            micFile = clean;
    }
    tracks.mic = firstTrack(micFile, MediaType::audio);
    tracks.system = firstTrack(clip.systemAudioFile, MediaType::audio);
    // An imported clip with no usable system audio file takes its sound from the screen file
    // itself, in the system role, so the system volume and mute govern it.
    if (!tracks.system && clip.sourceKind == SourceKind::imported)
        tracks.system = firstTrack(clip.screenFile, MediaType::audio);
    // Only roles with a track get a range; the build passes a missing entry on as no range, which
    // becomes empty time.
    for (int role : { screen, camera, mic, system }) {
        const std::optional<AssetTrack> &track = tracks.track(role);
        if (track)
            tracks.ranges.insert(role, track->timeRange);
    }
    return tracks;
}

// Lays exactly the source range's length on the track in up to three parts. With source 2 to 6 s,
// material from 3 to 5 s and an output position of 10 s, the result is a gap at 10 to 11, media at
// 11 to 13 and a gap at 13 to 14.
void insertClipped(CompositionTrack &track, const std::optional<AssetTrack> &source,
    const std::optional<MediaTimeRange> &loaded, const MediaTimeRange &sourceRange, const MediaTime &at)
{
    const MediaTime length = sourceRange.duration;
    if (source && loaded) {
        const MediaTimeRange inside = sourceRange.intersection(*loaded);
        if (!inside.isEmpty()) {
            const MediaTime lead = inside.start - sourceRange.start;
            if (lead.value > 0)
                track.insertEmptyTimeRange(MediaTimeRange(at, lead));
            // A refused insertion leaves its time unfilled; what follows still lands where it belongs.
            if (!track.insertTimeRange(inside, *source, at + lead))
                track.insertEmptyTimeRange(MediaTimeRange(at + lead, inside.duration));
            const MediaTime tail = length - lead - inside.duration;
            if (tail.value > 0)
                track.insertEmptyTimeRange(MediaTimeRange(at + lead + inside.duration, tail));
            return;
        }
    }
    // Reached with no source, no loaded range or no overlap between them: the whole length becomes
    // a gap, so later insertions keep their place.
    track.insertEmptyTimeRange(MediaTimeRange(at, length));
}

// Sweeps the sorted ranges once. Mutes 2–5, 3–4 and 4–7 give full volume for 0–2, silence for 2–5,
// nothing for 3–4, silence for 5–7, and full volume from 7 on.
void applyMutes(AudioMixInputParameters &parameters, const QList<TimeRange> &mutes, float volume)
{
    if (mutes.isEmpty()) {
        parameters.setVolume(volume, MediaTime::zero());
        return;
    }
    QList<TimeRange> sorted = mutes;
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const TimeRange &a, const TimeRange &b) { return a.start < b.start; });
    // The output time settled so far. Starting at zero also cuts off any part of a range that lies
    // before the beginning.
    double c = 0;
    for (const TimeRange &range : sorted) {
        // A range that ends inside an earlier one adds nothing; one that starts inside it only
        // extends the silence, so the volume never comes back before every overlapping range ended.
        if (range.end <= c)
            continue;
        const double s = std::max(range.start, c);
        // The small tolerance avoids a volume ramp of practically no length between ranges that
        // touch.
        if (s > c + 1e-6)
            parameters.setVolumeRamp(volume, volume, MediaTimeRange::fromStartEnd(t(c), t(s)));
        parameters.setVolumeRamp(0, 0, MediaTimeRange::fromStartEnd(t(s), t(range.end)));
        c = std::max(c, range.end);
    }
    // Restores the volume from the end of the last mute onwards; without it nothing would be set
    // after that silence.
    parameters.setVolume(volume, t(c));
}

// Recomputes levels for a composition that is already built, leaving its tracks alone, so a volume
// or mute change needs no rebuild. A missing composition gives an empty mix.
AudioMix audioMix(
    const BuiltComposition &built, const AudioSettings &audio, bool micTrack, const QList<TimeRange> &mutes)
{
    AudioMix mix;
    if (!built.composition)
        return mix;
    const QList<const CompositionTrack *> tracks = built.composition->tracks(MediaType::audio);
    for (int i = 0; i < tracks.size(); ++i) {
        const int id = tracks[i]->trackID();
        // A fallback guess: the first audio track is the microphone if the caller says there is
        // one. A recorded kind with the same track id overrides it.
        bool isMic = micTrack && i == 0;
        for (const AudioKind &kind : built.audioKinds) {
            if (kind.id == id) {
                isMic = kind.isMic;
                break;
            }
        }
        const double volume
            = isMic ? (audio.micMuted ? 0 : audio.micVolume) : (audio.systemMuted ? 0 : audio.systemVolume);
        AudioMixInputParameters parameters(id);
        applyMutes(parameters, mutes, float(volume));
        parameters.setAudioTimePitchAlgorithm(AudioTimePitchAlgorithm::timeDomain);
        mix.inputParameters.append(parameters);
    }
    return mix;
}

BuiltComposition build(const QString &bundleFolder, const BuildInputs &inputs,
    std::shared_ptr<const RenderScene> scene, QSizeF renderSize, int fps)
{
    const Project project = inputs.project;
    if (project.clips.isEmpty())
        throw CompositionError(CompositionError::Case::noScreenTrack);
    if (inputs.timeline.pieces.isEmpty())
        throw CompositionError(CompositionError::Case::emptyTimeline);

    auto composition = std::make_shared<Composition>();
    AssetLoader loader(bundleFolder);
    QList<ClipTracks> clips;
    for (const Clip &clip : project.clips)
        clips.append(loader.loadClipTracks(clip, project));
    // One usable screen among the clips is enough. If the first clip's is unusable, the build goes
    // on and its problem is kept in the result; only when all fail does the error name the first
    // clip's file.
    const bool anyScreen
        = std::any_of(clips.begin(), clips.end(), [](const ClipTracks &c) { return c.screen.has_value(); });
    if (!anyScreen) {
        if (clips.first().screenProblem)
            throw CompositionError(project.clips.first().screenFile, *clips.first().screenProblem);
        throw CompositionError(CompositionError::Case::noScreenTrack);
    }

    // Main tracks by role; a role no clip has gets none.
    std::array<CompositionTrack *, 4> main {};
    main[screen] = composition->addTrack(MediaType::video);
    for (int role : { camera, mic, system }) {
        const bool present = std::any_of(
            clips.begin(), clips.end(), [role](const ClipTracks &c) { return c.track(role).has_value(); });
        if (present)
            main[size_t(role)] = composition->addTrack(role == camera ? MediaType::video : MediaType::audio);
    }
    if (!main[screen])
        throw CompositionError(CompositionError::Case::noScreenTrack);

    QList<std::shared_ptr<OverlayLaneTracks>> lanes = makeOverlayLaneTracks(project, *composition, loader);

    MediaTime cursor = MediaTime::zero();
    for (const TimelinePiece &piece : inputs.timeline.pieces) {
        // Source bounds are put in order, so a piece whose end precedes its start still covers the
        // same span.
        const double a = std::min(piece.sourceStart, piece.sourceEnd);
        const double b = std::max(piece.sourceStart, piece.sourceEnd);
        // Speeds within a millionth of 1 count as unchanged, which keeps the exact source length
        // and skips scaling.
        const bool retimed = std::abs(piece.speed - 1) > 1e-6;
        const MediaTime pieceStart = cursor;
        // A piece may cross from one recording into the next; each slice carries a clip index and
        // times local to that clip.
        for (const RecordingSlice &slice : inputs.recordings.slices(TimeRange(a, b))) {
            const MediaTime sourceStart = t(slice.local.start);
            // Subtracting converted ends, rather than converting the difference, makes the length
            // agree with the converted start and end.
            const MediaTime sourceLength = t(slice.local.end) - sourceStart;
            const MediaTimeRange sourceRange(sourceStart, sourceLength);
            // Four source seconds at speed 2 take two output seconds.
            const MediaTime outputLength
                = retimed ? t((slice.local.end - slice.local.start) / piece.speed) : sourceLength;
            // A slice whose index matches no clip leaves a gap on each main track instead of
            // stopping the build.
            const ClipTracks *tracks
                = slice.index >= 0 && slice.index < clips.size() ? &clips[slice.index] : nullptr;
            for (int role : { screen, camera, mic, system }) {
                CompositionTrack *track = main[size_t(role)];
                if (!track)
                    continue;
                if (tracks) {
                    const auto range = tracks->ranges.constFind(role);
                    insertClipped(*track, tracks->track(role),
                        range != tracks->ranges.constEnd() ? std::optional(*range) : std::nullopt,
                        sourceRange, cursor);
                } else {
                    track->insertEmptyTimeRange(MediaTimeRange(cursor, sourceLength));
                }
                // Media goes in at source length and is then stretched or squeezed in place. This
                // must happen before the cursor moves, since the next slice is laid at the scaled
                // end.
                if (retimed)
                    track->scaleTimeRange(MediaTimeRange(cursor, sourceLength), outputLength);
            }
            cursor += outputLength;
        }
        // Lanes are filled once per piece, with the length the cursor really moved, so they match
        // the main tracks even where summed slices differ slightly from length divided by speed.
        for (const auto &lane : lanes)
            insertOverlayPiece(piece, pieceStart, cursor - pieceStart, retimed, *lane);
    }

    BuiltComposition built;
    built.composition = composition;
    built.box = std::make_shared<SceneBox>(std::move(scene));
    built.duration = cursor;
    built.screenTrackID = main[screen]->trackID();
    built.mainScreenProblem = clips.first().screenProblem;
    if (main[camera])
        built.cameraTrackID = main[camera]->trackID();

    const AudioSettings &audio = project.audio;
    // Writes the mix entry and the track's kind together; the kind lets a later mix tell
    // microphone from system sound by track id.
    const auto addParameters = [&](CompositionTrack *track, bool isMic) {
        const double volume
            = isMic ? (audio.micMuted ? 0 : audio.micVolume) : (audio.systemMuted ? 0 : audio.systemVolume);
        AudioMixInputParameters parameters(track->trackID());
        applyMutes(parameters, inputs.muteRanges, float(volume));
        parameters.setAudioTimePitchAlgorithm(AudioTimePitchAlgorithm::timeDomain);
        built.audioMix.inputParameters.append(parameters);
        built.audioKinds.append(AudioKind { track->trackID(), isMic });
    };
    if (main[mic])
        addParameters(main[mic], true);
    if (main[system])
        addParameters(main[system], false);
    for (const auto &lane : lanes) {
        if (lane->mic)
            addParameters(lane->mic, true);
        if (lane->sys)
            addParameters(lane->sys, false);
        built.overlayTrackIDs.append({ lane->id, lane->video->trackID() });
    }
    // Comes last because it reads the duration, box and track ids set above.
    built.videoComposition = built.makeVideoComposition(renderSize, fps, true);
    return built;
}

BuiltComposition build(
    const QString &bundleFolder, const std::shared_ptr<const RenderScene> &scene, QSizeF renderSize, int fps)
{
    if (!scene)
        throw CompositionError(CompositionError::Case::noScreenTrack);
    // These are references into the scene, which the caller's shared pointer keeps alive during
    // the build.
    const BuildInputs inputs { scene->project, scene->timeline, scene->recordings, scene->muteRanges };
    return build(bundleFolder, inputs, scene, renderSize, fps);
}

BuiltComposition build(
    const ProjectBundle &bundle, const std::shared_ptr<const RenderScene> &scene, QSizeF renderSize, int fps)
{
    return build(bundle.url, scene, renderSize, fps);
}

} // namespace CompositionBuilder

VideoComposition BuiltComposition::makeVideoComposition(QSizeF renderSize, int fps, bool highQuality) const
{
    VideoComposition video;
    // At 30 fps a frame lasts 1/30 s; a rate of zero or less is treated as 1, so the timescale is
    // never zero.
    video.frameDuration = MediaTime(1, std::max(1, fps));
    video.renderSize = QSize(int(std::lround(renderSize.width())), int(std::lround(renderSize.height())));
    // The instruction takes the box, duration and track ids as they are now, so call this only on
    // a filled-in result. It gets the rounded size, the same one the video composition carries.
    video.instructions.append(std::make_shared<RenderInstruction>(MediaTimeRange(MediaTime::zero(), duration),
        box, screenTrackID, cameraTrackID, highQuality, overlayTrackIDs, video.renderSize));
    video.customCompositor = [] { return std::make_shared<CorvelleCompositor>(); };
    video.colorPrimaries = QStringLiteral("ITU_R_709_2");
    video.transferFunction = QStringLiteral("ITU_R_709_2");
    video.yCbCrMatrix = QStringLiteral("ITU_R_709_2");
    return video;
}

} // namespace corvelle
