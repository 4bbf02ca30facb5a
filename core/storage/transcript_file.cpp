#include "core/storage/project_bundle.h"

#include "core/model/json_coder.h"
#include "core/storage/atomic_file.h"

#include <QDir>
#include <QFile>

namespace corvelle {

std::optional<Transcript> ProjectBundle::readTranscript() const
{
    const std::optional<QString> path = file(BundleFile::transcript);
    if (!path)
        return std::nullopt;
    QFile input(*path);
    if (!input.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = input.readAll();
    if (input.error() != QFileDevice::NoError)
        return std::nullopt;
    return decodeTranscript(bytes);
}

std::optional<Transcript> ProjectBundle::decodeTranscript(const QByteArray &bytes)
{
    try {
        return Transcript::fromJson(JsonCoder::decodeObject(bytes));
    } catch (const Error &) {
        return std::nullopt;
    }
}

void ProjectBundle::writeTranscript(const Transcript &transcript) const
{
    const QByteArray bytes = JsonCoder::encodeCompact(transcript.toJson());
    AtomicFile::write(QDir(url).filePath(BundleFile::transcript), bytes);
}

} // namespace corvelle
