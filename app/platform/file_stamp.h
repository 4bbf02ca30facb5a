#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

#include <cstdint>

namespace corvelle {

// What tells one version of a file from another without reading it: size, modification time to the
// nanosecond and inode (an atomic rewrite makes a new inode even in the same nanosecond tick and at
// the same size). A missing file has exists false.
struct FileStamp {
    bool exists = false;
    std::int64_t size = 0;
    std::int64_t mtimeSec = 0;
    std::int64_t mtimeNsec = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileStamp &) const = default;

    static FileStamp of(const QString &path)
    {
        FileStamp stamp;
        struct stat info { };
        if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            return stamp;
        stamp.exists = true;
        stamp.size = info.st_size;
        stamp.mtimeSec = info.st_mtim.tv_sec;
        stamp.mtimeNsec = info.st_mtim.tv_nsec;
        stamp.inode = info.st_ino;
        return stamp;
    }
};

} // namespace corvelle
