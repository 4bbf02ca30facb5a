#pragma once

#include "core/model/input_event.h"
#include "core/model/project.h"

#include <QImage>
#include <QString>

#include <optional>

// The generated recording bundle that the media, render, export and developer-tool tests share:
// ffmpeg's test sources written into a folder the test owns, never committed.
//   screen.mov   H.264 (or HEVC), no B-frames, a key frame every 2 s; frame k carries k as a row of
//                black and white cells across its top quarter (readFrameCode reads it back)
//   mic.m4a      a 440 Hz tone, 48 kHz mono AAC
//   system.m4a   an 880 Hz tone, 48 kHz stereo AAC
//   events.json  a scripted pointer path (moves every 1/30 s) with clicks at 2.5 s, 5.5 s and 8 s
//   project.json a project whose one clip names these files
namespace corvelle::test {

struct MediaFixtureOptions {
    int width = 640;
    int height = 360;
    int fps = 60;
    double seconds = 10;
    QString videoCodec = QStringLiteral("libx264"); // or "libx265"
    bool audio = true;
    bool project = true;
};

struct MediaFixture {
    QString folder;
    Project project; // as written to project.json (when asked for)
    EventLog events;
};

// Writes the bundle's files into `folder` (created when missing). Each set of options is generated
// once into <build>/media-fixtures and copied from there afterwards, so all tests of a run share one
// generation. Fails the current test and returns nothing when a tool fails.
std::optional<MediaFixture> writeMediaBundle(const QString &folder, const MediaFixtureOptions &options = {});

// Only the coded screen movie, at `path`.
bool writeCodedScreenMovie(const QString &path, const MediaFixtureOptions &options = {});

// The frame number coded into a picture of the screen movie (scaled or not, as long as the picture
// fills the image); -1 when the cells cannot be read.
int readFrameCode(const QImage &frame);
// The same for the coded picture drawn inside `rect` of a larger image.
int readFrameCode(const QImage &image, const QRect &rect);

constexpr int frameCodeBits = 12;

} // namespace corvelle::test
