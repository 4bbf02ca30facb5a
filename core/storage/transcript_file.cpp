#include "core/storage/project_bundle.h"

#include "core/model/json_coder.h"
#include "core/storage/atomic_file.h"

#include <QDir>
#include <QFile>

#include <cmath>

namespace corvelle {

namespace {

// The JSON parser refuses a whole document for one number that overflows (1e999) or one byte that is not
// UTF-8. In a transcript that would lose every word for one bad one, so a second attempt reads such a number
// as null (its word is then skipped) and such a byte as U+FFFD.
QByteArray neutralised(const QByteArray &bytes)
{
    const QByteArray text = QString::fromUtf8(bytes).toUtf8();
    QByteArray out;
    out.reserve(text.size());
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (inString) {
            out += c;
            if (c == '\\' && i + 1 < text.size())
                out += text.at(++i);
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            out += c;
            continue;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            qsizetype end = i;
            while (end < text.size() && QByteArrayView("+-.eE0123456789").contains(text.at(end)))
                ++end;
            const QByteArray token = text.mid(i, end - i);
            bool ok = false;
            const double value = token.toDouble(&ok);
            out += ok && std::isfinite(value) ? token : QByteArray("null");
            i = end - 1;
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace

std::optional<Transcript> ProjectBundle::readTranscript() const
{
    const std::optional<QString> path = file(BundleFile::transcript);
    const std::optional<QByteArray> bytes = path ? AtomicFile::readWhole(*path) : std::nullopt;
    if (!bytes)
        return std::nullopt;
    return decodeTranscript(*bytes);
}

std::optional<Transcript> ProjectBundle::decodeTranscript(const QByteArray &bytes)
{
    try {
        return Transcript::fromJson(JsonCoder::decodeObject(bytes));
    } catch (const Error &) {
    }
    try {
        return Transcript::fromJson(JsonCoder::decodeObject(neutralised(bytes)));
    } catch (const Error &) {
        return std::nullopt;
    }
}

void ProjectBundle::writeTranscript(const Transcript &transcript) const
{
    const QByteArray bytes = JsonCoder::encodeCompact(transcript.toJson());
    AtomicFile::write(writableFile(BundleFile::transcript), bytes);
}

} // namespace corvelle
