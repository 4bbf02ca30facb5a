#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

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

// The ways a bundle's screen recording can be there and still unusable, each with the reason Wendlow
// gives. `make` puts one in place of the movie at `screen` (a recording of the bundle, which also holds
// mic.m4a); the symlink's movie lies beside the bundle folder. False when it could not.
struct UnusableScreen {
    const char *name;
    QString reason;
    std::function<bool(const QString &screen)> make;
};
QList<UnusableScreen> unusableScreens();

} // namespace corvelle::test
