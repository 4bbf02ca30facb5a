#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <sys/resource.h>

namespace corvelle::test {

// Makes every write beyond `bytes` in a file fail (EFBIG) while it lives, also for root, so tests can
// reach the failure paths of writes and copies. SIGXFSZ is ignored meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_saved {};
    void (*m_savedHandler)(int) = nullptr;
};

QByteArray readAll(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes); // creates parent folders
QString fixturePath(const QString &relative); // under tests/data

// Runs ffmpeg to make a short test video (lavfi testsrc) or audio-only file; returns false when it failed.
bool makeTestVideo(const QString &path, double seconds = 1.0, int width = 160, int height = 90);
bool makeTestAudio(const QString &path, double seconds = 1.0);

// Sets a file's or folder's modification time.
void setModified(const QString &path, const QDateTime &when);

} // namespace corvelle::test
