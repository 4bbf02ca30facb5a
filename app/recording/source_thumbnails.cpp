/*
 * Runs a capture function through m_latest with a list of window ids, merges the result into the
 * stored pictures and signals it; setPictures replaces both hashes outright instead.
 */
#include "app/recording/source_thumbnails.h"

#include "app/platform/x11_thumbnails.h"

namespace corvelle {

SourceThumbnails::SourceThumbnails(Capture capture, QObject *parent)
    : QObject(parent)
    , m_capture(std::move(capture))
{
    // Calling an empty std::function throws, so the default goes in here and refresh needs no
    // test.
    if (!m_capture)
        m_capture = [](const QList<std::uint32_t> &windowIDs) {
            X11Thumbnails::Pictures pictures = X11Thumbnails::capture(windowIDs);
            return Captured { std::move(pictures.windows), std::move(pictures.displays) };
        };
}

SourceThumbnails::~SourceThumbnails()
{
    // The publishing callback holds a raw this, so a pending run is cancelled before the members
    // go.
    m_latest.cancel();
}

void SourceThumbnails::setPictures(Pictures windows, Pictures displays)
{
    m_windows = std::move(windows);
    m_displays = std::move(displays);
    Q_EMIT windowsChanged();
    Q_EMIT displaysChanged();
    Q_EMIT refreshed();
}

void SourceThumbnails::refresh(const QList<std::uint32_t> &windowIDs)
{
    if (m_frozen)
        return;
    m_latest.run(
        this, [capture = m_capture, windowIDs] { return capture(windowIDs); },
        [this, windowIDs](Captured captured) {
            // The harness may have frozen its samples while this capture ran: they stay.
            if (m_frozen)
                return;
            Pictures windows;
            // With ids 1, 2, 3, a capture holding only 1 and old pictures of 2 and 9, the result
            // is new 1 and old 2; 3 gets no entry.
            for (const std::uint32_t id : windowIDs) {
                if (const auto it = captured.windows.constFind(id); it != captured.windows.cend())
                    windows.insert(id, *it);
                else if (const auto old = m_windows.constFind(id); old != m_windows.cend())
                    windows.insert(id, *old);
            }
            Pictures displays = m_displays;
            for (auto it = captured.displays.cbegin(); it != captured.displays.cend(); ++it)
                displays.insert(it.key(), it.value());
            // A directly connected slot on windowsChanged still reads the old displays() here; one
            // needing both new hashes waits for refreshed.
            m_windows = std::move(windows);
            Q_EMIT windowsChanged();
            m_displays = std::move(displays);
            Q_EMIT displaysChanged();
            Q_EMIT refreshed();
        });
}

} // namespace corvelle
