#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>

namespace corvelle {

class RenderScene;

// Draws one finished output frame of a render scene: background, the screen picture in its layout
// frame (zoomed, with cursor and click effects, rounded, shadowed, faded), the camera picture, the
// callouts, the keystroke chip and the caption. Pure and reentrant: the preview's and every export's
// compositor call it at the same time from their own threads; it keeps no state between frames other
// than the shared, locked caches of drawn sprites, shadows and SVG rasters.
//
// Source frames are plain QImages (null = absent). Format_RGB32 and Format_ARGB32_Premultiplied are
// drawn without conversion. Their top row is the top of the picture.
namespace Compositor {

// Renders the frame at joined-source time `sourceTime` (the compositor maps composition time to it)
// into `canvas`, which must be a Format_ARGB32_Premultiplied image of the output size; every pixel is
// overwritten. `overlay` is the overlay-lane frame of this moment, which replaces the screen picture
// and is never zoomed and never shows the cursor. `highQuality` asks for averaging before any shrink
// below 0.75 (exports); strong shrinks below 0.5 are always averaged.
void renderInto(QImage &canvas, const RenderScene &scene, const QImage &screen, const QImage &camera,
    double sourceTime, bool highQuality, const QImage &overlay = {});

// Whether renderInto would draw the frame at `sourceTime` as an exact copy of a screen picture of
// `screenSize`: edge to edge at its own size, opaque, square-cornered, unzoomed, with no cursor,
// camera, callout, chip or caption over it. `cameraFrame`: a camera picture is at hand. An encoder
// can then take the screen frame as it was decoded.
bool showsScreenUnchanged(const RenderScene &scene, QSize canvas, QSize screenSize, double sourceTime, bool cameraFrame);

// The same into a new canvas of `canvasSize`; a null image when the size is empty or too large.
QImage render(const RenderScene &scene, const QImage &screen, const QImage &camera, double sourceTime,
    QSize canvasSize, bool highQuality, const QImage &overlay = {});

// The rect (bottom-left origin) of an image of `imageSize` scaled uniformly to cover `rect`, centred.
QRectF aspectFill(QSizeF imageSize, const QRectF &rect);

// A normalised top-left source point mapped through a zoom viewport (normalised, top-left) into the
// frame `frame` (canvas pixels, bottom-left origin).
QPointF project(QPointF point, const QRectF &viewport, const QRectF &frame);

} // namespace Compositor
} // namespace corvelle
