#pragma once

#include "core/render/composition_builder.h"

#include <QList>
#include <QUuid>

#include <array>

namespace corvelle {

// The composition tracks of one overlay lane while a composition is built: a video track and, when
// its items have them, a microphone and a system-audio track, filled piece by piece in step with the
// main tracks so an item plays where its place in the source timeline lands after cuts and speed
// changes. `pos` is how far each of video, mic and sys has been filled; it only grows.
class OverlayLaneTracks {
public:
    struct Item {
        TimeRange range; // joined source seconds
        CompositionBuilder::ClipTracks tracks;
    };

    QUuid id;
    CompositionTrack *video = nullptr;
    CompositionTrack *mic = nullptr;
    CompositionTrack *sys = nullptr;
    QList<Item> items;
    std::array<MediaTime, 3> pos { MediaTime::zero(), MediaTime::zero(), MediaTime::zero() };
};

} // namespace corvelle
