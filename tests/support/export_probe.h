#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace corvelle::test {

// ffprobe's JSON of a file's streams and format (empty object when ffprobe fails).
QJsonObject ffprobe(const QString &path, const QStringList &extra = {});
// The first stream of the given type ("video", "audio") in an ffprobe answer.
QJsonObject ffprobeStream(const QJsonObject &probe, const QString &type);
// Runs a program and returns its exit code (-1 when it does not start or times out); stdout in *out.
int runProgram(const QString &program, const QStringList &args, QByteArray *out = nullptr, int timeoutMs = 120000);
// Top-level box types of an ISO/IEC 14496-12 file in order ("ftyp", "moov", "mdat", ...), and the
// major brand of its ftyp box.
QStringList topLevelBoxes(const QString &path);
QString majorBrand(const QString &path);

} // namespace corvelle::test
