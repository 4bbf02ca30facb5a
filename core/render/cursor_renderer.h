#pragma once

#include "core/model/look.h"
#include "core/model/rgba.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QPointF>

#include <mutex>
#include <optional>

namespace corvelle {

// A drawn cursor picture. The hotspot is the pixel of the image (origin at its bottom left) that
// must lie on the cursor position.
struct CursorSprite {
    QImage image;
    QPointF hotspot;

    bool operator==(const CursorSprite &other) const
    {
        return image == other.image && hotspot == other.hotspot;
    }
};

// A click effect bitmap and where its bottom-left corner goes on the canvas (bottom-left origin),
// so that its centre lies on the click point.
struct ClickEffectImage {
    QImage image;
    QPointF origin;
};

// Draws cursor sprites and click effects. Sprites are drawn once per kind and pixel height into a
// cache shared by every frame and compositor; one lock covers the look-up and the drawing of a
// missing sprite, so no sprite is drawn twice. Click effects animate and are drawn fresh.
class CursorRenderer {
public:
    static CursorRenderer &shared();

    // Nothing for the hidden kind, for a height that is not finite, or when the bitmap would not fit
    // the largest bitmap side.
    std::optional<CursorSprite> sprite(CursorKind kind, double height);

    // The effect image at `progress` (0 <= progress < 1) with `unit` pixels per reference pixel,
    // centred on `point` (canvas, bottom-left origin). The colour's opacity is not used.
    static std::optional<ClickEffectImage> clickEffect(
        ClickEffect effect, const RGBA &color, double progress, double unit, QPointF point);

    // "arrow-36" for the arrow of height 36.
    static QByteArray cacheKey(CursorKind kind, int pixelHeight);
    bool isCached(const QByteArray &key);
    int cachedCount();

    // The outline of the classic arrow for pixel height n with margin pad, in QPainter coordinates of
    // a bitmap `bitmapHeight` pixels high.
    static QPainterPath classicArrowPath(double unit, double bitmapHeight, double pad);

private:
    CursorRenderer() = default;

    std::mutex m_lock;
    QHash<QByteArray, CursorSprite> m_cache;
};

} // namespace corvelle
