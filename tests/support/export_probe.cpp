/*
 * Examines media files in two ways: by running an external probe and parsing its JSON, and by
 * reading ISO box headers straight from the disk. Failures come back as empty results, so callers
 * have to test for emptiness. The process runner below the probe can also be used alone.
 */
#include "export_probe.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace corvelle::test {

int runProgram(const QString &program, const QStringList &args, QByteArray *out, int timeoutMs)
{
    QProcess process;
    process.start(program, args);
    // A program that cannot start is reported here, before the longer time limit for the run
    // begins.
    if (!process.waitForStarted(10000))
        return -1;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    // The early returns above leave *out untouched, but a non-zero exit code still fills it.
    if (out)
        *out = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QJsonObject ffprobe(const QString &path, const QStringList &extra)
{
    QByteArray out;
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                     QStringLiteral("-show_format"), QStringLiteral("-of"), QStringLiteral("json")};
    args += extra;
    args << path;
    if (runProgram(QStringLiteral("ffprobe"), args, &out) != 0)
        return {};
    return QJsonDocument::fromJson(out).object();
}

QJsonObject ffprobeStream(const QJsonObject &probe, const QString &type)
{
    for (const QJsonValue &stream : probe.value(QStringLiteral("streams")).toArray()) {
        if (stream.toObject().value(QStringLiteral("codec_type")).toString() == type)
            return stream.toObject();
    }
    return {};
}

QStringList topLevelBoxes(const QString &path)
{
    QStringList boxes;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return boxes;
    qint64 offset = 0;
    const qint64 size = file.size();
    // A box header takes at least 8 bytes, a big-endian length and a four-character type, so a
    // shorter tail ends the walk.
    while (offset + 8 <= size) {
        file.seek(offset);
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            break;
        quint64 length = (quint64(quint8(header[0])) << 24) | (quint64(quint8(header[1])) << 16)
                         | (quint64(quint8(header[2])) << 8) | quint64(quint8(header[3]));
        // Length 1 means that the real length follows the type as 64 bits; length 0 means that the
        // box runs to the end of the file. Plain length bytes 00 00 00 18 give 24, so the next
        // header is 24 bytes on.
        if (length == 1 && header.size() >= 16) {
            length = 0;
            for (int i = 8; i < 16; ++i)
                length = (length << 8) | quint8(header[i]);
        } else if (length == 0) {
            length = quint64(size - offset);
        }
        boxes << QString::fromLatin1(header.mid(4, 4));
        // A length below 8 cannot even cover the header, and 0 would loop forever. The type is
        // still listed.
        if (length < 8)
            break;
        offset += qint64(length);
    }
    return boxes;
}

QString majorBrand(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray header = file.read(12);
    if (header.size() < 12 || header.mid(4, 4) != "ftyp")
        return {};
    return QString::fromLatin1(header.mid(8, 4));
}

} // namespace corvelle::test
