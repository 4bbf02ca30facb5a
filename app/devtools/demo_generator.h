#pragma once

#include "core/model/cancel_token.h"
#include "core/model/errors.h"
#include "core/model/input_event.h"
#include "core/storage/project_bundle.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <functional>

namespace corvelle {

// A failure of the demo's video writers: "Demo video writer failed: <message>". A cancelled run throws
// the kind `cancelled` ("Demo cancelled.").
class DemoError : public Error {
public:
    enum class Kind { writer, cancelled };

    static DemoError writer(const QString &message);
    static DemoError cancelled();

    Kind kind() const noexcept { return m_kind; }

private:
    DemoError(Kind kind, QString message);
    Kind m_kind;
};

// The demo walkthrough: a complete sample project made without recording anything, a 24 s synthetic
// recording of a wide display showing a mock studio page on which a pointer moves, a contact form is
// typed into and sent, with a synthetic camera, matching input events, camera layouts and automatic
// zooms. Everything is a pure function of time, so every run gives the same project.
namespace Demo {

inline constexpr int screenWidth = 3440;
inline constexpr int screenHeight = 1440;
inline constexpr int cameraWidth = 1280;
inline constexpr int cameraHeight = 720;
inline constexpr int fps = 30;
inline constexpr double seconds = 24;
inline constexpr int frameCount = 720;

struct Waypoint {
    double t;
    double x;
    double y;
    bool click;
};
// The pointer's path: normalised positions (origin top-left), in time order.
const std::array<Waypoint, 12> &pointerPath();
// Eased (in-out cubic) between the waypoints, held before the first and after the last.
QPointF pointerPosition(double t);

// The typed texts: a made-up 20-character address (one character each 0.16 s from 7.4 s) and the
// message (one each 0.1 s from 11.9 s).
const QString &emailText();
const QString &messageText();

// What the form shows at time t.
struct FormState {
    QString email;
    QString message;
    bool caret = false; // a "|" after each non-empty field; blinks once a second
    double buttonOpacity = 1;
    QString buttonLabel;
};
FormState formAt(double t);

// The input events in their written order: moves every 1/60 s over 0..24 s, the clicks' down and up
// events, the key events of both texts.
QList<InputEvent> events();

// Draws the page with the form in the given state into a W x H image (top-left origin), whole.
void drawPage(QImage &image, const FormState &form);
// Draws one form field into rect: rounded fill, hairline, the text with the caret when shown.
void drawField(QPainter &painter, const QString &text, bool caret, const QRectF &rect);
// The camera frame at time t: a head-and-shoulders silhouette over a slate background.
QImage cameraFrame(double t);

} // namespace Demo

// Builds the demo walkthrough in a library folder. Runs on any thread (no widgets, no event loop):
// the central application state calls it on a worker for "-demo" and opens the bundle it returns.
class DemoGenerator {
public:
    using Progress = std::function<void(double)>;
    using Trasher = std::function<void(const QString &path)>;

    // Moves earlier "Demo walkthrough*.corvelle" bundles of the folder to the trash (failures ignored),
    // creates "Demo walkthrough", writes events.json, screen.mov (HEVC 3440 x 1440, 30 fps, 30 Mbit/s,
    // 2 s groups of pictures, frames drawn in parallel), camera.mov (H.264 1280 x 720), project.json with
    // the split and bubble layouts and automatic zooms, and thumbnail.jpg (failures silent). Returns the
    // bundle. Throws Error (bundle, events, project), DemoError (writers, cancel). A failed run leaves its
    // partly written bundle, which the next run trashes.
    static ProjectBundle generate(const QString &libraryFolder, const Progress &progress = {},
        const CancelToken &cancel = {}, const Trasher &trasher = {});
};

} // namespace corvelle
