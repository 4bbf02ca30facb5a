#pragma once

#include "app/platform/latest_result.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>

#include <cstdint>
#include <functional>

namespace corvelle {

// The still pictures of the displays and windows the source pickers show, refreshed with the
// controller's source lists. Each refresh captures on the pool (at most one at a time; only the
// newest refresh publishes) and publishes both dictionaries once. `windows` keeps only the ids of
// the refresh's list; `displays` is never pruned; a failed capture keeps the previous picture. While
// `frozen` (the state harness's made-up sources) a refresh does nothing, also one already in flight.
// GUI thread only.
class SourceThumbnails : public QObject {
    Q_OBJECT

public:
    using Pictures = QHash<std::uint32_t, QImage>;
    struct Captured {
        Pictures windows;
        Pictures displays;
    };
    // Captures the listed windows and every display; runs on a worker.
    using Capture = std::function<Captured(const QList<std::uint32_t> &windowIDs)>;

    // The X11 capture when none is given.
    explicit SourceThumbnails(Capture capture = {}, QObject *parent = nullptr);
    ~SourceThumbnails() override;

    const Pictures &windows() const { return m_windows; }
    const Pictures &displays() const { return m_displays; }
    bool frozen() const { return m_frozen; }
    void setFrozen(bool frozen) { m_frozen = frozen; }
    // The harness's fixed pictures (published as a refresh would).
    void setPictures(Pictures windows, Pictures displays);

    void refresh(const QList<std::uint32_t> &windowIDs);

Q_SIGNALS:
    void windowsChanged();
    void displaysChanged();
    // After each publication of a refresh (both dictionaries).
    void refreshed();

private:
    Capture m_capture;
    Pictures m_windows;
    Pictures m_displays;
    bool m_frozen = false;
    LatestResult m_latest;
};

} // namespace corvelle
