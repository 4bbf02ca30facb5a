/*
 * Encodes the line and its newline before taking the lock, then writes and flushes both as one
 * unit.
 */
#include "app/platform/system_log.h"

#include <mutex>
#include <cstdio>

namespace corvelle {

void systemLog(const QString &line)
{
    static std::mutex mutex;
    const QByteArray bytes = line.toUtf8() + '\n';
    std::lock_guard lock(mutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace corvelle
