#pragma once

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvelle::test {

// Makes a FIFO at `path` and, while it lives, frees any reader stuck opening it after `patience`: a
// non-blocking open for writing succeeds only while a reader waits, and closing it gives that reader an
// end of file. `rescued()` says whether a reader had to be freed, so a test of a reader that should never
// block fails instead of hanging.
class FifoReaderGuard {
public:
    explicit FifoReaderGuard(const QString &path, std::chrono::milliseconds patience = std::chrono::seconds(2))
        : m_path(QFile::encodeName(path).toStdString())
    {
        m_made = ::mkfifo(m_path.c_str(), 0600) == 0;
        m_thread = std::thread([this, patience] {
            const auto deadline = std::chrono::steady_clock::now() + patience;
            while (!m_stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (std::chrono::steady_clock::now() < deadline)
                    continue;
                const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_rescued = true;
                    ::close(fd);
                }
            }
        });
    }
    ~FifoReaderGuard()
    {
        m_stop = true;
        m_thread.join();
    }
    FifoReaderGuard(const FifoReaderGuard &) = delete;
    FifoReaderGuard &operator=(const FifoReaderGuard &) = delete;

    bool made() const { return m_made; }
    bool rescued() const { return m_rescued; }

private:
    std::string m_path;
    bool m_made = false;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_rescued = false;
    std::thread m_thread;
};

} // namespace corvelle::test
