/*
 * Generates small audio and video files for tests by running command-line tools, and reads their
 * audio properties back. Every external program goes through one blocking helper that starts it,
 * waits, and reports a failed start, a timeout or a bad exit as a non-fatal test failure plus a
 * false result. Callers therefore have to check the returned value, since the test itself carries
 * on. Multi-step fixtures write intermediate files beside the target path, so that folder must be
 * writable.
 */
#include "support/audio_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace corvelle::test {

namespace {

// A non-null output selects capture mode: stdout stays separate so the caller can parse it, and
// stderr is used only in the failure message. With null, both channels are merged and appear
// together in the log when the tool fails.
bool run(const QString &program, const QStringList &arguments, int timeoutMs, QByteArray *output)
{
    QProcess process;
    process.setProcessChannelMode(output ? QProcess::SeparateChannels : QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "could not start " << program.toStdString();
        return false;
    }
    // The timeout counts from the successful start, not from the call. After the kill, the second
    // wait lets the process end before the QProcess is destroyed.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " timed out";
        return false;
    }
    const QByteArray out = process.readAllStandardOutput();
    if (output)
        *output = out;
    // The exit code means something only after a normal exit, so a crash is tested first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString() << " failed:\n"
                      << out.toStdString() << process.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

} // namespace

bool runTool(const QString &program, const QStringList &arguments, int timeoutMs)
{
    return run(program, arguments, timeoutMs, nullptr);
}

bool sox(const QStringList &arguments)
{
    return runTool(QStringLiteral("sox"), arguments);
}

bool ffmpeg(const QStringList &arguments)
{
    return runTool(QStringLiteral("ffmpeg"),
                   QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                               QStringLiteral("-y")}
                       + arguments);
}

bool speak(const QString &text, const QString &wavPath, int sampleRate)
{
    // The speech goes to an intermediate file because a second step converts it to the requested
    // rate, one channel and 16 bits. For a.wav it is a.wav.espeak.wav.
    const QString raw = wavPath + QStringLiteral(".espeak.wav");
    if (!runTool(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"),
                                               QStringLiteral("150"), QStringLiteral("-w"), raw, text}))
        return false;
    const bool ok = sox({raw, QStringLiteral("-r"), QString::number(sampleRate), QStringLiteral("-c"),
                         QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), wavPath});
    // The result is stored before this, so the intermediate goes away whether or not the
    // conversion worked.
    QFile::remove(raw);
    return ok;
}

ProbedAudio probeAudio(const QString &path)
{
    QByteArray json;
    if (!run(QStringLiteral("ffprobe"),
             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("a:0"),
              QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name,sample_rate,channels,duration,bit_rate"),
              QStringLiteral("-of"), QStringLiteral("json"), path},
             60000, &json))
        return {};
    const QJsonArray streams = QJsonDocument::fromJson(json).object().value(QStringLiteral("streams")).toArray();
    // A file with no audio stream ends here with a default result and no test failure, unlike a
    // failed ffprobe run.
    if (streams.isEmpty())
        return {};
    const QJsonObject stream = streams.first().toObject();
    ProbedAudio probed;
    probed.codec = stream.value(QStringLiteral("codec_name")).toString();
    // ffprobe's JSON gives the sample rate, duration and bit rate as strings but the channel count
    // as a number, hence the differing conversions. A missing or non-numeric value such as "N/A"
    // becomes 0.
    probed.sampleRate = stream.value(QStringLiteral("sample_rate")).toString().toInt();
    probed.channels = stream.value(QStringLiteral("channels")).toInt();
    probed.durationSeconds = stream.value(QStringLiteral("duration")).toString().toDouble();
    probed.bitRate = stream.value(QStringLiteral("bit_rate")).toString().toLongLong();
    return probed;
}

} // namespace corvelle::test

namespace corvelle::test {

bool toneAndSilence(const QString &wavPath, const QList<Stretch> &stretches, int sampleRate, int channels)
{
    QStringList pieces;
    int index = 0;
    for (const Stretch &stretch : stretches) {
        // Pieces are numbered from 0, as in a.wav.part0.wav; the .wav ending tells sox which
        // format to write.
        const QString piece = wavPath + QStringLiteral(".part%1.wav").arg(index++);
        QStringList arguments{QStringLiteral("-D"), QStringLiteral("-n"), QStringLiteral("-r"), QString::number(sampleRate),
                              QStringLiteral("-c"), QString::number(channels), QStringLiteral("-b"), QStringLiteral("16"),
                              piece, QStringLiteral("synth"), QString::number(stretch.seconds, 'f', 6),
                              QStringLiteral("sine"), QString::number(stretch.hz)};
        // Silence is a sine scaled by 0, so it takes the same path as a tone. Fixed notation keeps
        // small values out of exponent form: 0.00001 is passed as 0.000010, not 1e-05.
        arguments << QStringLiteral("vol") << QString::number(stretch.amplitude, 'f', 6);
        if (!sox(arguments))
            return false;
        pieces << piece;
    }
    // sox joins several inputs end to end in list order. A single piece is just copied, and
    // QFile::copy returns false if the target already exists.
    const bool ok = pieces.size() == 1 ? QFile::copy(pieces.first(), wavPath)
                                       : sox(QStringList{QStringLiteral("-D")} + pieces + QStringList{wavPath});
    for (const QString &piece : pieces)
        QFile::remove(piece);
    return ok;
}

bool truncateCopy(const QString &from, const QString &to, double fraction)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
        ADD_FAILURE() << "could not copy " << from.toStdString();
        return false;
    }
    const QByteArray bytes = in.readAll();
    // The byte count rounds down: 1001 bytes at 0.5 keeps 500. The cut ignores the format, so a
    // WAV header still declares the original length.
    out.write(bytes.left(qsizetype(double(bytes.size()) * fraction)));
    return true;
}

bool videoOnly(const QString &mp4Path)
{
    // The only input is ffmpeg's generated test pattern, 10 frames of 64x64, so there is no audio
    // stream to encode.
    return ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("testsrc=size=64x64:rate=10:duration=1"), QStringLiteral("-pix_fmt"),
                   QStringLiteral("yuv420p"), mp4Path});
}

} // namespace corvelle::test
