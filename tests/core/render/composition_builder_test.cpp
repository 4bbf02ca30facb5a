/*
 * Checks how a project becomes a composition: mute automation, track volumes, cuts, speed changes,
 * the choice of microphone file, build errors, gaps for absent material and overlay lanes. The
 * mute, mix and lane tests call the functions directly on data made by hand. The others use a
 * fixture that writes one media bundle for the suite; each copies its project, changes the copy
 * and builds it through a RenderScene. They share the bundle's folder, so a file that one test
 * writes stays there for those after it.
 */
#include "core/media/composition_reader.h"
#include "core/render/composition_builder.h"
#include "core/render/overlay_lane_tracks.h"
#include "core/render/render_scene.h"

#include "support/audio_fixtures.h"
#include "support/media_fixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace corvelle {
namespace {

using namespace CompositionBuilder;

// Expected times are MediaTime values, so that the tests can compare them for equality and not
// just within a tolerance.
MediaTime t(double seconds)
{
    return MediaTime::fromSeconds(seconds);
}

// ---- Mutes, called directly -------------------------------------------------------------------

struct Span {
    double start, end; // equal for a set volume
    // Volumes at the start and end of the span. They are equal in the cases below, since a mute
    // switches the volume and doesn't ramp it.
    float from, to;
};

// One call of applyMutes with the automation points it must leave, in order. The last span has no
// length: it sets the volume again once the mutes are over.
struct MuteCase {
    const char *name;
    QList<TimeRange> mutes;
    // The track's volume outside the mutes; 0 is a track that is silent anyway.
    float volume;
    std::vector<Span> expected;
};

// Each mute needs a hold at the volume before it and a hold at zero over it, and the last one
// needs a point that brings the volume back. Mutes 2–3 and 5–6 at 0.8 give 0–2 at 0.8, 2–3 at 0,
// 3–5 at 0.8, 5–6 at 0 and a set to 0.8 at 6.
TEST(CompositionBuilderMutes, SwitchVolumeAbruptlyAroundMutedRanges)
{
    // In an overlap the later range is trimmed to what the earlier one left: 2–4 and 3–6 become
    // silence over 2–4 and 4–6, and 3–4 inside 2–5 adds no point. A mute from 0 has no leading
    // span, as that would have no length.
    const std::vector<MuteCase> cases = {
        { "two ranges", { TimeRange(2, 3), TimeRange(5, 6) }, 0.8f,
            { { 0, 2, 0.8f, 0.8f }, { 2, 3, 0, 0 }, { 3, 5, 0.8f, 0.8f }, { 5, 6, 0, 0 },
                { 6, 6, 0.8f, 0.8f } } },
        { "unsorted", { TimeRange(5, 6), TimeRange(2, 3) }, 0.8f,
            { { 0, 2, 0.8f, 0.8f }, { 2, 3, 0, 0 }, { 3, 5, 0.8f, 0.8f }, { 5, 6, 0, 0 },
                { 6, 6, 0.8f, 0.8f } } },
        { "from zero: no leading span", { TimeRange(0, 1) }, 1.0f, { { 0, 1, 0, 0 }, { 1, 1, 1, 1 } } },
        { "none: set once at 0", {}, 0.7f, { { 0, 0, 0.7f, 0.7f } } },
        { "muted track stays silent between mutes", { TimeRange(2, 3) }, 0.0f,
            { { 0, 2, 0, 0 }, { 2, 3, 0, 0 }, { 3, 3, 0, 0 } } },
        // Overlaps: the volume comes back only after the last overlapping range.
        { "contained overlap", { TimeRange(2, 5), TimeRange(3, 4) }, 0.8f,
            { { 0, 2, 0.8f, 0.8f }, { 2, 5, 0, 0 }, { 5, 5, 0.8f, 0.8f } } },
        { "chained overlap", { TimeRange(2, 4), TimeRange(3, 6) }, 0.8f,
            { { 0, 2, 0.8f, 0.8f }, { 2, 4, 0, 0 }, { 4, 6, 0, 0 }, { 6, 6, 0.8f, 0.8f } } },
    };
    for (const MuteCase &c : cases) {
        SCOPED_TRACE(c.name);
        AudioMixInputParameters parameters(1);
        applyMutes(parameters, c.mutes, c.volume);
        const auto &points = parameters.points();
        // Asserted, because the loop below indexes the points by the expected count and would read
        // past the end of a shorter list.
        ASSERT_EQ(size_t(points.size()), c.expected.size());
        // End of the point before. Each start is held against it, which also rules out points that
        // overlap.
        MediaTime last = MediaTime::zero();
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const Span &e = c.expected[i];
            EXPECT_EQ(points[int(i)].range.start, t(e.start)) << i;
            EXPECT_EQ(points[int(i)].range.end(), t(e.end)) << i;
            EXPECT_FLOAT_EQ(points[int(i)].startVolume, e.from) << i;
            EXPECT_FLOAT_EQ(points[int(i)].endVolume, e.to) << i;
            EXPECT_GE(points[int(i)].range.start, last) << "automation must not go back in time";
            last = points[int(i)].range.end();
        }
    }
    // Evaluated, the overlap keeps silence to the end of the longer range.
    AudioMixInputParameters overlap(1);
    // At 4.5 s the inner range 3–4 is over while 2–5 still runs, so a volume restored at the first
    // range to end would show up here as 0.8.
    applyMutes(overlap, { TimeRange(2, 5), TimeRange(3, 4) }, 0.8f);
    EXPECT_FLOAT_EQ(overlap.volume(t(4.5)), 0);
    EXPECT_FLOAT_EQ(overlap.volume(t(5.5)), 0.8f);
}

// Which volume each audio track of a composition gets: by its audioKinds entry, else the first track
// is the microphone when the project has one and every other track is system audio.
TEST(CompositionBuilderMix, VolumesFollowTheTrackKindsAndMuteSwitches)
{
    struct MixCase {
        const char *name;
        // An empty list leaves the choice to the track order. In the case with track 3 unlisted,
        // that track gets 0.7, the system volume.
        QList<AudioKind> kinds; // over tracks 1, 2, 3
        bool micTrack;
        bool micMuted, systemMuted;
        std::vector<float> expected; // volume of each track at 1 s
    };
    // The first case has a microphone in the project but lists track 1 as system audio, so it
    // fails if a track's position outranks its entry.
    const std::vector<MixCase> cases = {
        { "kinds decide", { { 1, false }, { 2, true }, { 3, true } }, true, false, false, { 0.7f, 0.9f, 0.9f } },
        { "no kinds, a microphone", {}, true, false, false, { 0.9f, 0.7f, 0.7f } },
        { "no kinds, no microphone", {}, false, false, false, { 0.7f, 0.7f, 0.7f } },
        { "one track unlisted", { { 1, true }, { 2, true } }, true, false, false, { 0.9f, 0.9f, 0.7f } },
        { "muted microphone", { { 1, true }, { 2, false }, { 3, true } }, true, true, false, { 0, 0.7f, 0 } },
        { "muted system audio", { { 1, true }, { 2, false }, { 3, false } }, true, false, true, { 0.9f, 0, 0 } },
    };
    // One composition serves all the cases, as just its audioKinds change between them. The audio
    // tracks are added first, so that they get the IDs 1, 2 and 3 which the cases name.
    BuiltComposition built;
    built.composition = std::make_shared<Composition>();
    for (int i = 0; i < 3; ++i)
        built.composition->addTrack(MediaType::audio);
    built.composition->addTrack(MediaType::video); // video tracks get no parameters
    for (const MixCase &c : cases) {
        SCOPED_TRACE(c.name);
        built.audioKinds = c.kinds;
        AudioSettings audio;
        // The two volumes differ, so that a microphone taken for system audio can be told by its
        // value.
        audio.micVolume = 0.9;
        audio.systemVolume = 0.7;
        audio.micMuted = c.micMuted;
        audio.systemMuted = c.systemMuted;
        // The mute over 2–3 s goes to every audio track whatever its kind: at 1 s each plays at
        // its own volume, at 2.5 s all are silent.
        const AudioMix mix = audioMix(built, audio, c.micTrack, { TimeRange(2, 3) });
        ASSERT_EQ(mix.inputParameters.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const AudioMixInputParameters &p = mix.inputParameters[i];
            EXPECT_EQ(p.trackID(), i + 1);
            EXPECT_FLOAT_EQ(p.volume(t(1)), c.expected[size_t(i)]) << i;
            EXPECT_FLOAT_EQ(p.volume(t(2.5)), 0) << i;
            // The double speed test further down measures in the samples that the pitch is kept.
            EXPECT_EQ(p.audioTimePitchAlgorithm(), AudioTimePitchAlgorithm::timeDomain);
        }
    }
}

// ---- Builds on the generated bundle -----------------------------------------------------------

class CompositionBuilderBundle : public ::testing::Test {
protected:
    // Runs once for the suite, as generating the media is shared work. When it fails, s_project
    // stays null, and SetUp turns that into a skip.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const auto fixture = test::writeMediaBundle(s_dir->path());
        if (fixture)
            s_project = new Project(fixture->project);
    }
    static void TearDownTestSuite()
    {
        delete s_project;
        // Cleared because a suite may be set up again in the same process, as with a repeated run.
        // If the fixture failed then, SetUp would find a dangling pointer instead of null.
        // Deleting s_dir also removes the folder with all that the tests wrote into it.
        s_project = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }
    // Runs before each test of the suite, so the test bodies may dereference s_project without a
    // check of their own.
    void SetUp() override
    {
        if (!s_project)
            GTEST_SKIP() << "fixture could not be generated";
    }
    static QString folder() { return s_dir->path(); }
    static QString file(const QString &name) { return QDir(folder()).filePath(name); }

    // File names in the project's clips are looked up from the bundle's folder. A CompositionError
    // passes through to the caller, which the error cases rely on.
    static BuiltComposition buildProject(const Project &project)
    {
        auto scene = RenderScene::make(project, {}, false, folder(), std::nullopt);
        return build(folder(), scene, QSizeF(640, 360), 60);
    }

    // Adds up in MediaTime, not in doubles, so that the total can be compared exactly. Gaps count
    // too, since they are segments with a duration.
    static MediaTime segmentsTotal(const CompositionTrack &track)
    {
        MediaTime sum = MediaTime::zero();
        for (const CompositionSegment &s : track.segments())
            sum += s.targetRange.duration;
        return sum;
    }

    // Looks for the first track listed as microphone with a segment that has a source, and gives
    // that file's name without its folder. With no such segment the result is empty, so a case
    // without a microphone fails on the comparison.
    static QString micSource(const BuiltComposition &built)
    {
        for (const AudioKind &kind : built.audioKinds) {
            if (!kind.isMic)
                continue;
            for (const CompositionSegment &s : built.composition->track(kind.id)->segments()) {
                if (s.source)
                    return QFileInfo(s.source->path).fileName();
            }
        }
        return {};
    }

    // Shared by all tests of the suite: copy the project before changing it, or the change reaches
    // the tests that run later.
    static inline QTemporaryDir *s_dir = nullptr;
    static inline Project *s_project = nullptr;
};

// The recording lasts 10 s. The cut takes one second and the 2x piece turns two into one, which
// leaves 8. Source 0–2 plays at 0–2, 3–5 at 2–4, 5–7 at 4–5 and 7–10 at 5–8.
TEST_F(CompositionBuilderBundle, CutAndDoubleSpeedLastExactlyEightSecondsAndKeepPitch)
{
    Project project = *s_project;
    project.edits.cuts = { TimeRange(2, 3) };
    project.edits.speeds = { SpeedSegment(5, 7, 2, false, true) };
    const BuiltComposition built = buildProject(project);

    // Value and scale are checked apart, as 480000 / 60000 = 8 s; a comparison of times alone
    // would not pin the scale down.
    EXPECT_EQ(built.duration.value, 480000);
    EXPECT_EQ(built.duration.timeScale, 60000);
    ASSERT_EQ(built.composition->tracks().size(), 3); // screen, mic, system
    // If one track came out shorter than the others, sound and picture would drift apart after the
    // cut or the speed change.
    for (const auto &track : built.composition->tracks())
        EXPECT_EQ(segmentsTotal(*track), t(8)) << track->trackID();
    const CompositionTrack *screen = built.composition->track(built.screenTrackID);
    // The piece starts at output 4 with source 5, so half a second into it the source is at 5 +
    // 0.5 × 2 = 6.
    EXPECT_EQ(screen->segment(t(4.5))->sourceTime(t(4.5)), t(6)); // inside the 2x piece
    // At output 5 the piece has used up its source to 7, and normal speed must go on from there
    // without a jump.
    EXPECT_EQ(screen->segment(t(5))->sourceTime(t(5)), t(7));
    // The 2x piece: two source seconds over exactly one output second on every track.
    for (const auto &track : built.composition->tracks()) {
        const CompositionSegment *fast = track->segment(t(4.5));
        ASSERT_NE(fast, nullptr);
        EXPECT_EQ(fast->targetRange, MediaTimeRange(t(4), t(1))) << track->trackID();
        EXPECT_EQ(fast->sourceRange.duration, t(2)) << track->trackID();
    }

    // Only the microphone: its 2x piece keeps 440 Hz and lasts exactly its second.
    AudioSettings audio = project.audio;
    // The system track's sound would add zero crossings of its own and spoil the frequency count
    // below.
    audio.systemMuted = true;
    auto composition = std::const_pointer_cast<const Composition>(built.composition);
    // built.audioMix was made before system audio was muted, so the reader gets a fresh mix.
    // Pictures are left out, as only samples are needed.
    CompositionReader reader(composition, std::nullopt, audioMix(built, audio, true, {}),
        CompositionReader::Options { .readVideo = false });
    reader.startReading();
    std::vector<float> pcm;
    // The chunks are joined into one run of interleaved stereo, so frame n of the output is found
    // at index 2n.
    while (auto sample = reader.copyNextAudioSample())
        pcm.insert(pcm.end(), sample->samples.begin(), sample->samples.end());
    // Exactly 8 s of 48000 frames with two channels, or 768000 values. A stretch a few samples too
    // short or too long would shift all the sound behind it.
    ASSERT_EQ(pcm.size(), size_t(8 * 48000 * 2));
    int crossings = 0;
    // Stays a tenth of a second inside the 2x piece at both ends, so that its joins with the
    // neighbouring pieces don't count.
    const int from = int(4.1 * 48000), to = int(4.9 * 48000);
    // Counts sign changes in the first channel. A tone crosses zero twice in a cycle, so 704
    // crossings in 0.8 s make 440 Hz; played at double speed with no pitch correction it would be
    // near 880.
    for (int i = from + 1; i < to; ++i)
        crossings += (pcm[size_t(2 * (i - 1))] < 0) != (pcm[size_t(2 * i)] < 0);
    EXPECT_NEAR(crossings / 2.0 / 0.8, 440, 4);
    // The stretched audio fills its second to the end: no silence padded in for a short stretch.
    double tail = 0;
    // Takes the RMS level of the last 480 frames, 10 ms, before output second 5. Padding with
    // zeros would pull it down towards 0.
    for (int i = 5 * 48000 - 480; i < 5 * 48000; ++i)
        tail += double(pcm[size_t(2 * i)]) * pcm[size_t(2 * i)];
    EXPECT_GT(std::sqrt(tail / 480), 0.03);
}

// Which file the microphone track must read, given the noise reduction switch, a cleaned file in
// the bundle and the place of the clip's own files.
struct MicCase {
    const char *name;
    bool noiseReduction;
    bool cleanFile;
    // The clip's files lie in a folder of their own below clips/ and not at the top of the bundle.
    bool staged;
    const char *expected;
};

// The cleaned file is taken when noise reduction is on, the file is there and the clip uses the
// bundle's own microphone recording. The later parts check movies with embedded sound, and builds
// that must fail.
TEST_F(CompositionBuilderBundle, MicrophoneSystemAudioAndErrorCases)
{
    // A stand-in cleaned recording, and a staged copy of the clip inside the clips folder.
    const QString stagedFolder = QStringLiteral("clips/4A1D0E2C-0000-4000-8000-000000000001");
    // QFile::copy creates no folders, so this one has to be there first.
    QDir(folder()).mkpath(stagedFolder);
    for (const char *name : { "screen.mov", "mic.m4a" })
        QFile::copy(
            file(QString::fromUtf8(name)), file(stagedFolder + QLatin1Char('/') + QString::fromUtf8(name)));

    const std::vector<MicCase> cases = {
        { "noise reduction with a cleaned file", true, true, false, "mic.clean.m4a" },
        { "noise reduction off ignores it", false, true, false, "mic.m4a" },
        { "no cleaned file", true, false, false, "mic.m4a" },
        { "a staged clip keeps its own microphone", true, true, true, "mic.m4a" },
    };
    for (const MicCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Removed first, as the row before may have left one: QFile::copy doesn't overwrite, and
        // rows without a cleaned file need it gone.
        QFile::remove(file(QStringLiteral("mic.clean.m4a")));
        // A plain copy will do, since only the name of the chosen file is compared.
        if (c.cleanFile)
            QFile::copy(file(QStringLiteral("mic.m4a")), file(QStringLiteral("mic.clean.m4a")));
        Project project = *s_project;
        project.audio.noiseReduction = c.noiseReduction;
        if (c.staged) {
            project.clips[0].screenFile = stagedFolder + QStringLiteral("/screen.mov");
            project.clips[0].micFile = stagedFolder + QStringLiteral("/mic.m4a");
        }
        EXPECT_EQ(micSource(buildProject(project)), QString::fromUtf8(c.expected));
    }

    // An imported movie without a system-audio file plays its own sound as system audio.
    ASSERT_TRUE(test::ffmpeg({ QStringLiteral("-i"), file(QStringLiteral("screen.mov")), QStringLiteral("-i"),
        file(QStringLiteral("system.m4a")), QStringLiteral("-c"), QStringLiteral("copy"),
        file(QStringLiteral("imported.mov")) }));
    // With both separate sound files taken away, the movie's own audio track is all that is left,
    // so one entry must appear, and it is no microphone.
    Project imported = *s_project;
    imported.clips[0].screenFile = QStringLiteral("imported.mov");
    imported.clips[0].micFile.reset();
    imported.clips[0].systemAudioFile.reset();
    imported.clips[0].sourceKind = SourceKind::imported;
    BuiltComposition withSound = buildProject(imported);
    ASSERT_EQ(withSound.audioKinds.size(), 1);
    EXPECT_FALSE(withSound.audioKinds[0].isMic);
    // The same movie as a display recording has no sound at all: the source kind decides, not the
    // audio stream in the file.
    imported.clips[0].sourceKind = SourceKind::display;
    EXPECT_TRUE(buildProject(imported).audioKinds.isEmpty());

    // The errors, with their texts.
    struct ErrorCase {
        const char *name;
        // Applied to a fresh copy of the project; it may also write the file it names into the
        // bundle.
        std::function<void(Project &)> change;
        CompositionError::Case expected;
        // UTF-8 text compared as a whole, so the quotation marks and the file name inside it count
        // too.
        const char *message;
    };
    // The cases with an unusable screen file share noScreenTrack, so the message is what tells
    // their reasons apart. The cut of 0–10 covers the whole recording and has an error case of its
    // own.
    const std::vector<ErrorCase> errors = {
        { "no clips", [](Project &p) { p.clips.clear(); }, CompositionError::Case::noScreenTrack,
            "The recording has no screen video." },
        { "screen file missing", [](Project &p) { p.clips[0].screenFile = QStringLiteral("gone.mov"); },
            CompositionError::Case::noScreenTrack, "The screen recording \u201Cgone.mov\u201D can't be used: it is missing." },
        { "screen file outside the bundle",
            [](Project &p) { p.clips[0].screenFile = QStringLiteral("../x/screen.mov"); },
            CompositionError::Case::noScreenTrack,
            "The screen recording \u201C../x/screen.mov\u201D can't be used: it lies outside the project." },
        { "a still picture under a movie's name", [](Project &p) {
             QImage still(64, 36, QImage::Format_RGB32);
             still.fill(Qt::red);
             // The format is given because QImage would otherwise choose it by the suffix. The
             // file opens and isn't empty, so it has to be refused for its contents.
             still.save(file(QStringLiteral("still.mov")), "PNG");
             p.clips[0].screenFile = QStringLiteral("still.mov");
         },
            CompositionError::Case::noScreenTrack,
            "The screen recording \u201Cstill.mov\u201D can't be used: it is not a movie Wendlow can read." },
        { "an empty screen file", [](Project &p) {
             // Opening it for writing creates the file with no bytes, and the temporary QFile
             // closes it at once. The file stays in the folder, and the two-clip check below uses
             // it again.
             QFile(file(QStringLiteral("empty.mov"))).open(QIODevice::WriteOnly);
             p.clips[0].screenFile = QStringLiteral("empty.mov");
         },
            CompositionError::Case::noScreenTrack, "The screen recording \u201Cempty.mov\u201D can't be used: it is empty." },
        { "sound only under the screen's name", [](Project &p) { p.clips[0].screenFile = QStringLiteral("mic.m4a"); },
            CompositionError::Case::noScreenTrack,
            "The screen recording \u201Cmic.m4a\u201D can't be used: it has no video track." },
        { "everything cut", [](Project &p) { p.edits.cuts = { TimeRange(0, 10) }; },
            CompositionError::Case::emptyTimeline, "Everything has been cut \u2014 nothing left to play." },
    };
    for (const ErrorCase &e : errors) {
        SCOPED_TRACE(e.name);
        Project project = *s_project;
        e.change(project);
        // Caught by hand because both the case and the text have to be checked. A build that goes
        // through is noted with ADD_FAILURE, which lets the remaining rows run.
        try {
            buildProject(project);
            ADD_FAILURE() << "no error";
        } catch (const CompositionError &error) {
            EXPECT_EQ(error.errorCase(), e.expected);
            EXPECT_EQ(error.message(), QString::fromUtf8(e.message));
        }
    }

    // With another recording to play, an unusable main screen file is no error, but its problem is kept
    // for the preview's missing-recording card.
    Project twoClips = *s_project;
    // Copied before the first clip is given the empty file, so the second keeps a screen recording
    // that can be played.
    Clip second = twoClips.clips[0];
    second.id = QUuid::createUuid();
    twoClips.clips.append(second);
    twoClips.clips[0].screenFile = QStringLiteral("empty.mov");
    const BuiltComposition built = buildProject(twoClips);
    ASSERT_TRUE(built.mainScreenProblem);
    EXPECT_EQ(built.mainScreenProblem->kind, VideoProbe::MovieProblem::Kind::empty);
    EXPECT_FALSE(buildProject(*s_project).mainScreenProblem);
}

// Recordings of 10 s and 4 s make a timeline of 14 s. The camera track must span all of it: 10 s
// of gap, 3 s of camera and 1 s of gap.
TEST_F(CompositionBuilderBundle, MissingMaterialBecomesGapsOfTheRightLength)
{
    // A second recording of 4 s with a camera that the first lacks; its screen is the same movie.
    ASSERT_TRUE(test::ffmpeg(
        { QStringLiteral("-i"), file(QStringLiteral("screen.mov")), QStringLiteral("-t"), QStringLiteral("3"),
            QStringLiteral("-c"), QStringLiteral("copy"), file(QStringLiteral("camera.mov")) }));
    Project project = *s_project;
    Clip second = project.clips[0];
    second.id = QUuid::createUuid();
    // Shorter than the screen movie, so the second recording takes output 10–14.
    second.duration = 4;
    second.cameraFile = QStringLiteral("camera.mov");
    project.clips.append(second);
    const BuiltComposition built = buildProject(project);
    // One recording with a camera is enough for the whole composition to get a camera track.
    ASSERT_TRUE(built.cameraTrackID.has_value());
    EXPECT_EQ(built.duration, t(14));
    const CompositionTrack *camera = built.composition->track(*built.cameraTrackID);
    // A track that stopped at 13 would have no segment at all for the last second, where a gap is
    // wanted.
    EXPECT_EQ(camera->end(), t(14));
    EXPECT_TRUE(camera->segment(t(5))->isEmpty()); // the first recording has no camera
    EXPECT_FALSE(camera->segment(t(11))->isEmpty()); // the second's camera covers 3 s
    EXPECT_TRUE(camera->segment(t(13.5))->isEmpty()); // and then a 1 s gap
    // The order counts as well: the screen's track comes before the camera's.
    const auto &required = built.videoComposition.instructions[0]->requiredSourceTrackIDs();
    EXPECT_EQ(required, (QList<int> { built.screenTrackID, *built.cameraTrackID }));
}

// ---- Overlay lanes ----------------------------------------------------------------------------

AssetTrack fakeTrack(MediaType type, double seconds)
{
    // Describes a track of a movie that doesn't exist. That is enough here, since the lane test
    // lays out segments and decodes nothing.
    AssetTrack track;
    track.path = QStringLiteral("/item.mov");
    track.streamIndex = type == MediaType::video ? 0 : 1;
    track.type = type;
    track.timeRange = MediaTimeRange(MediaTime(0, 600), MediaTime::fromSeconds(seconds, 600));
    return track;
}

// One stretch of the finished lane track in output time, after adjacent gaps have been joined.
struct LaneSpan {
    bool gap;
    double seconds;
    double sourceStart; // of the item's clip; unused for gaps
};

// The items lie in the time before cuts and speed changes, the expected spans in output time; the
// pieces map the one to the other.
struct LaneCase {
    const char *name;
    QList<TimeRange> items;
    double clipSeconds; // < 0: the time range failed to load
    QList<TimelinePiece> pieces;
    std::vector<LaneSpan> expected;
    // Output time up to which the lane is filled after the last piece, which is also where its
    // track ends.
    double pos;
    double clipStart = 0; // where the clip's track range begins
};

// Hands the pieces to insertOverlayPiece one by one in output order. A piece that an item reaches
// is filled to its end, with gaps where nothing plays. A piece that no item reaches adds nothing:
// with the cut 5–8, item 4–6 has no part in piece 8–10, so the track stops at 5 and not at 7.
TEST(OverlayLaneTracks, LayoutsFollowCutsAndSpeed)
{
    const auto piece = [](double s, double e, double speed, double out) {
        TimelinePiece p;
        p.sourceStart = s;
        p.sourceEnd = e;
        p.speed = speed;
        p.outputStart = out;
        return p;
    };
    // Source starts count from the item's start: item 4–9 resumes in piece 8–10 at 8 − 4 = 4 and
    // plays one second. A clip that begins at 0.5 delays item 4–6 to 4.5 and leaves 1.5 s of it. A
    // clip of 1 s in a 2 s item leaves 1 s of gap, 5 s with the 4 s behind it. An item of 0.00005
    // s is dropped, while a space of half a microsecond between items gets no gap.
    const std::vector<LaneCase> cases = {
        { "one item in one piece", { TimeRange(4, 6) }, 10, { piece(0, 10, 1, 0) },
            { { true, 4, 0 }, { false, 2, 0 }, { true, 4, 0 } }, 10 },
        { "a cut after the item's start", { TimeRange(4, 6) }, 10, { piece(0, 5, 1, 0), piece(8, 10, 1, 5) },
            { { true, 4, 0 }, { false, 1, 0 } }, 5 },
        { "double speed halves the span", { TimeRange(4, 6) }, 10, { piece(0, 10, 2, 0) },
            { { true, 2, 0 }, { false, 1, 0 }, { true, 2, 0 } }, 5 },
        { "a clip shorter than its range", { TimeRange(4, 6) }, 1, { piece(0, 10, 1, 0) },
            { { true, 4, 0 }, { false, 1, 0 }, { true, 5, 0 } }, 10 },
        { "a failed time range is all gap", { TimeRange(4, 6) }, -1, { piece(0, 10, 1, 0) },
            { { true, 10, 0 } }, 10 },
        { "a sliver item is skipped", { TimeRange(4, 4.00005), TimeRange(5, 6) }, 10, { piece(0, 10, 1, 0) },
            { { true, 5, 0 }, { false, 1, 0 }, { true, 4, 0 } }, 10 },
        { "no gap for a space under a microsecond", { TimeRange(0, 2), TimeRange(2.0000005, 3) }, 10,
            { piece(0, 10, 1, 0) }, { { false, 2, 0 }, { false, 0.9999995, 0 }, { true, 7, 0 } }, 10 },
        { "the second piece's part of an item", { TimeRange(4, 9) }, 10,
            { piece(0, 5, 1, 0), piece(8, 10, 1, 5) },
            { { true, 4, 0 }, { false, 1, 0 }, { false, 1, 4 }, { true, 1, 0 } }, 7 },
        { "a track starting late gives a leading gap", { TimeRange(4, 6) }, 10, { piece(0, 10, 1, 0) },
            { { true, 4.5, 0 }, { false, 1.5, 0.5 }, { true, 4, 0 } }, 10, 0.5 },
    };
    for (const LaneCase &c : cases) {
        SCOPED_TRACE(c.name);
        Composition composition;
        OverlayLaneTracks lane;
        lane.id = QUuid::createUuid();
        lane.video = composition.addTrack(MediaType::video);
        for (const TimeRange &range : c.items) {
            ClipTracks tracks;
            // A negative length only marks a failed load, so it is raised to 0 before it becomes a
            // duration.
            tracks.screen = fakeTrack(MediaType::video, std::max(c.clipSeconds, 0.0));
            tracks.screen->timeRange.start = MediaTime::fromSeconds(c.clipStart, 600);
            // Leaving the entry out is how a failed load looks to the code under test, which must
            // then put a gap in the item's place.
            if (c.clipSeconds >= 0)
                tracks.ranges.insert(screen, tracks.screen->timeRange);
            lane.items.append({ range, tracks });
        }
        for (const TimelinePiece &p : c.pieces) {
            const MediaTime start = t(p.outputStart);
            // At speed 1 the length is taken without a division, so no rounding comes in from
            // there. At speed 2 the piece 0–10 has a length of 5.
            const bool retimed = std::abs(p.speed - 1) > 1e-6;
            const MediaTime length
                = retimed ? t((p.sourceEnd - p.sourceStart) / p.speed) : t(p.sourceEnd - p.sourceStart);
            insertOverlayPiece(p, start, length, retimed, lane);
        }
        // Adjacent gaps read as one.
        std::vector<LaneSpan> actual;
        for (const CompositionSegment &s : lane.video->segments()) {
            if (s.isEmpty() && !actual.empty() && actual.back().gap)
                actual.back().seconds += s.targetRange.duration.seconds();
            else
                actual.push_back({ s.isEmpty(), s.targetRange.duration.seconds(),
                    s.isEmpty() ? 0 : s.sourceRange.start.seconds() });
        }
        ASSERT_EQ(actual.size(), c.expected.size());
        for (size_t i = 0; i < actual.size(); ++i) {
            EXPECT_EQ(actual[i].gap, c.expected[i].gap) << i;
            EXPECT_NEAR(actual[i].seconds, c.expected[i].seconds, 1e-4) << i;
            EXPECT_NEAR(actual[i].sourceStart, c.expected[i].sourceStart, 1e-4) << i;
        }
        // Compared exactly, unlike the spans above: the lane's own position and the end of its
        // track must agree.
        EXPECT_EQ(lane.pos[0], t(c.pos));
        EXPECT_EQ(lane.video->end(), t(c.pos));
    }
}

// Of seven lanes one has a missing file. It must be left out without an error, while the other six
// keep their order in the track list, in the instruction and in the mix.
TEST_F(CompositionBuilderBundle, OverlayLanesGetTracksInLaneOrder)
{
    Project project = *s_project;
    Clip item = project.clips[0];
    item.id = QUuid::createUuid();
    item.duration = 2;
    Clip broken = item;
    broken.id = QUuid::createUuid();
    broken.screenFile = QStringLiteral("nothing-here.mov");
    // Several lanes, so a map's iteration order would show up against the lanes' order.
    for (int i = 0; i < 6; ++i)
        project.overlayLanes.append(
            OverlayLane(QStringLiteral("Overlay %1").arg(i + 1), { OverlayItem(item, 1 + i) }));
    // Put between the good lanes, so that pairing tracks with lanes by plain index would give the
    // lanes behind it the wrong IDs.
    project.overlayLanes.insert(2, OverlayLane(QStringLiteral("Broken"), { OverlayItem(broken, 3) }));

    const BuiltComposition built = buildProject(project);
    ASSERT_EQ(built.overlayTrackIDs.size(), 6);
    QList<int> expected { built.screenTrackID };
    // Counts the lanes that got a track, so it stands still at the broken one.
    int lane = 0;
    for (const OverlayLane &l : project.overlayLanes) {
        if (l.name == QLatin1String("Broken"))
            continue;
        EXPECT_EQ(built.overlayTrackIDs[lane].first, l.id);
        expected.append(built.overlayTrackIDs[lane].second);
        ++lane;
    }
    EXPECT_EQ(built.videoComposition.instructions[0]->requiredSourceTrackIDs(), expected);
    // Each lane brings its item's microphone and system audio, after the main tracks' mix entries.
    ASSERT_EQ(built.audioKinds.size(), 2 + 6 * 2);
    // The main microphone and system audio come first, then a pair for each lane, so index 2 is
    // the first lane's microphone.
    EXPECT_TRUE(built.audioKinds[0].isMic);
    EXPECT_FALSE(built.audioKinds[1].isMic);
    EXPECT_TRUE(built.audioKinds[2].isMic);
    // One set of mix parameters for each entry, 14 of both here.
    EXPECT_EQ(built.audioMix.inputParameters.size(), built.audioKinds.size());
}

} // namespace
} // namespace corvelle
