#pragma once

#include <QString>
#include <QList>
#include <QStringList>

#include <cstdint>

// Small generated audio fixtures for the speech and audio tests: sox, ffmpeg and espeak-ng run into a
// folder the test owns. Each helper fails the current test (and returns false) when its tool fails.
namespace corvelle::test {

// Runs a tool and waits; false (with the tool's output in the test log) when it fails.
bool runTool(const QString &program, const QStringList &arguments, int timeoutMs = 120000);

// sox with the given arguments, e.g. {"-n", "-r", "16000", "out.wav", "synth", "1", "sine", "440"}.
bool sox(const QStringList &arguments);
// ffmpeg -hide_banner -loglevel error -y <arguments>.
bool ffmpeg(const QStringList &arguments);
// A spoken sentence as a 16-bit mono WAV at the given rate.
bool speak(const QString &text, const QString &wavPath, int sampleRate = 16000);

// ffprobe of the first audio stream: codec name, sample rate, channel count, duration and the stream's
// average bit rate; empty on failure.
struct ProbedAudio {
    QString codec;
    int sampleRate = 0;
    int channels = 0;
    double durationSeconds = 0;
    int64_t bitRate = 0;
};
ProbedAudio probeAudio(const QString &path);

} // namespace corvelle::test

namespace corvelle::test {

// One piece of a generated test signal: a sine of `hz` at `amplitude` (0 for digital silence).
struct Stretch {
    double seconds;
    double amplitude = 0;
    double hz = 440;
};

// A 16-bit WAV of the stretches in order, without dither, so silence is digital zero.
bool toneAndSilence(const QString &wavPath, const QList<Stretch> &stretches, int sampleRate = 16000, int channels = 1);

// A copy of the first `fraction` of a file's bytes, as left by a crash or a full disk.
bool truncateCopy(const QString &from, const QString &to, double fraction);

// A video-only MP4 of one second.
bool videoOnly(const QString &mp4Path);

} // namespace corvelle::test
