/*
 * Builds a complete sample project without recording anything: a scripted pointer path and typed
 * texts, computed as functions of time, give the input events, and the same typing times drive the
 * drawn form, so events and pictures agree. generate runs in a fixed order: clear earlier demos,
 * create the bundle, write the events, encode the screen and camera movies side by side, then
 * write the project and its thumbnail. writeMovie may call its frame painter from several threads
 * at once and out of order, so a painter must depend on the frame number alone. Errors on those
 * threads are stored and rethrown on the calling thread.
 */
#include "app/devtools/demo_generator.h"

#include "app/document/project_upkeep.h"
#include "core/media/video_writer.h"
#include "core/model/project.h"
#include "core/render/zoom_path.h"
#include "core/storage/project_library.h"
#include "core/storage/trash.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace corvelle {

DemoError::DemoError(Kind kind, QString message)
    : Error(std::move(message))
    , m_kind(kind)
{
}

DemoError DemoError::writer(const QString &message)
{
    return DemoError(Kind::writer, QStringLiteral("Demo video writer failed: ") + message);
}

DemoError DemoError::cancelled()
{
    return DemoError(Kind::cancelled, QStringLiteral("Demo cancelled."));
}

namespace Demo {

namespace {

const QString demoName = QStringLiteral("Demo walkthrough");
constexpr double emailStart = 7.4;
constexpr double emailStep = 0.16;
constexpr double messageStart = 11.9;
constexpr double messageStep = 0.1;

// The page's colours: AppKit's named greys and system colours, as fixed sRGB values.
QColor white(double v, double alpha = 1)
{
    return QColor::fromRgbF(float(v), float(v), float(v), float(alpha));
}
const QColor black = white(0);
const QColor darkGrey = white(1.0 / 3);
const QColor grey = white(0.5);
const QColor accent = QColor::fromRgbF(0.48f, 0.38f, 1.0f);
const QColor systemRed = QColor(255, 59, 48);
const QColor systemYellow = QColor(255, 204, 0);
const QColor systemGreen = QColor(40, 205, 65);
const QColor systemIndigo = QColor(88, 86, 214);

QFont font(int pixelSize, QFont::Weight weight)
{
    QFont f(QStringLiteral("Inter"));
    // A pixel size, unlike a point size, keeps the text in step with the pixel layout whatever the
    // screen's DPI.
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

// Text placed by its top-left point, on one line.
void text(QPainter &p, double x, double y, const QString &string, const QFont &f, const QColor &colour)
{
    p.setFont(f);
    p.setPen(colour);
    // The box is far larger than the strings drawn here, so only its top-left corner matters and
    // the text isn't cut at its edges.
    p.drawText(QRectF(x, y, 1e5, 1e4), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, string);
}

void roundedFill(QPainter &p, const QRectF &rect, double radius, const QColor &colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(rect, radius, radius);
}

QRectF emailField(double w)
{
    // The fractions 0.62 and 0.3 recur in drawStatic's panel and labels and in drawForm's button,
    // so they change together. At w = 2000 a field spans 1240 to 1840 and the panel 1200 to 1880,
    // a margin of 40 on each side. Vertical positions are plain pixels and don't scale with the
    // height.
    return QRectF(0.62 * w, 870, 0.3 * w, 56);
}

QRectF messageField(double w)
{
    return QRectF(0.62 * w, 1014, 0.3 * w, 90);
}

// Everything but the form's fields and button, which change while the form is filled in.
void drawStatic(QPainter &p, double w, double h)
{
    p.fillRect(QRectF(0, 0, w, h), white(0.97));
    p.fillRect(QRectF(0, 0, w, 56), white(0.9));
    const QColor buttons[] = { systemRed, systemYellow, systemGreen };
    for (int i = 0; i < 3; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(buttons[i]);
        p.drawEllipse(QRectF(22 + 26 * i, 20, 14, 14));
    }
    roundedFill(p, QRectF(0.3 * w, 12, 0.4 * w, 32), 8, white(1));
    text(p, 0.3 * w + 16, 18, QStringLiteral("https://northfield.example/contact"), font(15, QFont::Normal), darkGrey);
    text(p, 80, 82, QStringLiteral("Northfield Studio"), font(30, QFont::Bold), black);
    const QString navigation[] = { QStringLiteral("Work"), QStringLiteral("About"), QStringLiteral("Services"),
        QStringLiteral("Journal"), QStringLiteral("Contact") };
    for (int i = 0; i < 5; ++i)
        text(p, 0.18 * w + 200 * i, 88, navigation[i], font(20, QFont::Medium), i == 4 ? systemIndigo : darkGrey);
    text(p, 80, 250, QStringLiteral("Let's build something"), font(92, QFont::Bold), black);
    text(p, 80, 360, QStringLiteral("worth showing."), font(92, QFont::Bold), accent);
    p.setFont(font(22, QFont::Normal));
    p.setPen(darkGrey);
    p.drawText(QRectF(80, 520, 1100, 300), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
        QStringLiteral("We design websites, apps and brands for small teams who care about craft. Every project "
                       "starts with a conversation \u2014 tell us a bit about yours and we'll reply within two "
                       "working days. Small print stays readable when you zoom in: 14 px body copy, fine hairlines "
                       "and form labels."));
    const QString titles[] = { QStringLiteral("Brand refresh"), QStringLiteral("Shop launch"),
        QStringLiteral("App redesign") };
    for (int i = 0; i < 3; ++i) {
        const QRectF card(80 + 370 * i, 860, 340, 420);
        roundedFill(p, card, 18, white(1));
        const QRectF picture = card.adjusted(18, 18, -18, -18);
        roundedFill(p, QRectF(picture.x(), picture.y(), picture.width(), 220), 10, white(0.85));
        text(p, card.x() + 22, 860 + 260, titles[i], font(24, QFont::DemiBold), black);
        text(p, card.x() + 22, 860 + 300, QStringLiteral("Case study \u00B7 2026"), font(14, QFont::Normal), grey);
    }
    roundedFill(p, QRectF(0.62 * w - 40, 700, 0.3 * w + 80, 560), 22, white(1));
    text(p, 0.62 * w, 740, QStringLiteral("Contact us"), font(34, QFont::Bold), black);
    text(p, 0.62 * w, 846, QStringLiteral("Email address"), font(14, QFont::Medium), grey);
    text(p, 0.62 * w, 990, QStringLiteral("Message"), font(14, QFont::Medium), grey);
}

// The fields and the send button; each is drawn whole over the white panel.
void drawForm(QPainter &p, double w, const FormState &form)
{
    drawField(p, form.email, form.caret, emailField(w));
    drawField(p, form.message, form.caret, messageField(w));
    const QRectF button(0.62 * w + 0.3 * w - 260, 1170, 260, 58);
    // An opaque white base, so that at opacity 0.7 the accent turns into a lighter tint of itself
    // whatever lies underneath.
    roundedFill(p, button, 12, white(1));
    QColor fill = accent;
    fill.setAlphaF(float(form.buttonOpacity));
    roundedFill(p, button, 12, fill);
    text(p, 0.62 * w + 0.3 * w - 205, 1186, form.buttonLabel, font(20, QFont::Medium), white(1));
}

// Typed characters at t: none before the start, then one more every step, at most all.
QString typed(const QString &all, double t, double start, double step)
{
    if (t < start)
        return {};
    // The + 1 shows the first character at the start time itself, matching its key event. For the
    // email at t = 7.6, (7.6 - 7.4) / 0.16 = 1.25, floored to 1, plus 1 gives "he". Long after the
    // end the clamp holds the count at the full length.
    const double k = std::floor((t - start) / step) + 1;
    return all.left(qsizetype(std::clamp(k, 0.0, double(all.size()))));
}

void checkCancel(const CancelToken &cancel)
{
    if (cancel.isCancelled())
        throw DemoError::cancelled();
}

VideoWriterSettings writerSettings(const QString &path, VideoCodec codec, int width, int height, qint64 bitrate)
{
    VideoWriterSettings settings;
    settings.path = path;
    settings.container = VideoContainer::mov;
    settings.codec = codec;
    settings.width = width;
    settings.height = height;
    settings.fps = fps;
    settings.videoBitrate = bitrate;
    // Two seconds of frames. writeMovie takes the same number as its segment length, which lets
    // segments be encoded independently.
    settings.keyFrameInterval = 2 * fps;
    settings.preset = QStringLiteral("fast");
    return settings;
}

// Encodes frameCount frames made by `frame` into a movie, segment by segment on several workers (each
// segment is its own closed group of pictures, so they encode side by side). `done` counts frames.
void writeMovie(const VideoWriterSettings &base, int workers, const std::function<QImage(int)> &frame,
    const CancelToken &cancel, const std::function<void()> &frameDone)
{
    QFile::remove(base.path);
    VideoWriterSettings settings = base;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    // Shares the cores among the workers: 12 cores and 4 workers give 3 encoder threads each. With
    // more workers than cores the division yields 0, hence the minimum of 1.
    settings.encoderThreads = std::max(1, cores / workers);
    std::unique_ptr<VideoWriter> writer;
    try {
        writer = std::make_unique<VideoWriter>(settings);
    } catch (const VideoWriterError &e) {
        throw DemoError::writer(e.message().isEmpty() ? QStringLiteral("writer failed to start") : e.message());
    }
    const int perSegment = settings.keyFrameInterval;
    // Rounds up, so a remainder gets a shorter segment of its own: 250 frames at 120 per segment
    // would make 3, the last with 10 frames.
    const int segments = (frameCount + perSegment - 1) / perSegment;
    std::atomic<int> next { 0 };
    std::mutex errorMutex;
    std::exception_ptr firstError;
    std::atomic<bool> failed { false };
    const auto work = [&] {
        try {
            // The atomic counter hands each segment to exactly one worker, and a fast worker
            // simply takes more of them. `failed` is looked at between segments, so after an error
            // elsewhere a worker still completes the one it is on; cancellation is checked before
            // every frame.
            for (int segment = next++; segment < segments && !failed; segment = next++) {
                for (int n = segment * perSegment; n < std::min(frameCount, (segment + 1) * perSegment); ++n) {
                    checkCancel(cancel);
                    const QImage image = frame(n);
                    writer->writeVideoFrame(n, image.constBits(), image.bytesPerLine());
                    if (frameDone)
                        frameDone();
                }
                writer->endSegment(segment);
            }
        } catch (const VideoWriterError &e) {
            const std::lock_guard lock(errorMutex);
            failed = true;
            if (!firstError)
                firstError = std::make_exception_ptr(DemoError::writer(e.message()));
        } catch (...) {
            // Takes cancellation and errors from the frame painter. An exception that left the
            // thread's function would terminate the program, so it is stored here, and only the
            // first one is kept.
            const std::lock_guard lock(errorMutex);
            failed = true;
            if (!firstError)
                firstError = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < std::min(workers, segments); ++i)
        threads.emplace_back(work);
    for (std::thread &t : threads)
        t.join();
    // After the joins no worker is running, so firstError is read without the mutex. finish() is
    // reached only when every segment has been written.
    if (firstError)
        std::rethrow_exception(firstError);
    try {
        writer->finish();
    } catch (const VideoWriterError &e) {
        throw DemoError::writer(e.message());
    }
}

} // namespace

const std::array<Waypoint, 12> &pointerPath()
{
    // Each row is time, x, y and whether the button is pressed there. Times must strictly
    // increase, because pointerPosition divides by the gap between neighbours. x and y are
    // fractions, while the page is laid out vertically in pixels, so a change of the screen height
    // shifts the pointer against the page.
    static const std::array<Waypoint, 12> path { {
        { 0.0, 0.5, 0.55, false },
        { 2.0, 0.2, 0.07, false },
        { 2.6, 0.205, 0.07, true },
        { 3.4, 0.26, 0.07, true },
        { 6.0, 0.7, 0.62, false },
        { 6.8, 0.71, 0.62, true },
        { 11.5, 0.71, 0.72, true },
        { 14.5, 0.76, 0.84, true },
        { 17.0, 0.3, 0.8, false },
        { 19.0, 0.12, 0.45, false },
        { 20.0, 0.12, 0.46, true },
        { 23.5, 0.5, 0.5, false },
    } };
    return path;
}

QPointF pointerPosition(double t)
{
    const auto &path = pointerPath();
    qsizetype last = -1;
    for (qsizetype i = 0; i < qsizetype(path.size()); ++i) {
        if (path[size_t(i)].t <= t)
            last = i;
    }
    // Outside the table the pointer rests: on the first waypoint before it begins, on the last one
    // from 23.5 s on.
    if (last < 0)
        return QPointF(path.front().x, path.front().y);
    const Waypoint &a = path[size_t(last)];
    if (last + 1 == qsizetype(path.size()))
        return QPointF(a.x, a.y);
    const Waypoint &b = path[size_t(last + 1)];
    // Eases between the two waypoints around t. At t = 1, halfway from (0.5, 0.55) to (0.2, 0.07),
    // e is 0.5 and the result is (0.35, 0.31).
    const double e = Easing::easeInOutCubic((t - a.t) / (b.t - a.t));
    return QPointF(a.x + (b.x - a.x) * e, a.y + (b.y - a.y) * e);
}

const QString &emailText()
{
    static const QString text = QStringLiteral("hello.me@example.com");
    return text;
}

const QString &messageText()
{
    static const QString text = QStringLiteral("Loved the new homepage!");
    return text;
}

FormState formAt(double t)
{
    FormState form;
    form.email = typed(emailText(), t, emailStart, emailStep);
    form.message = typed(messageText(), t, messageStart, messageStep);
    // The caret shows in the first half of every second: t = 7.4 gives floor(14.8) = 14, even, so
    // on; t = 7.6 gives 15, so off.
    form.caret = qint64(std::floor(2 * t)) % 2 == 0;
    // The press dims the button between 14.5 and 15 s, and the label changes 0.1 s into it: at
    // 14.55 s it is dimmed and still reads "Send message", at 14.7 s dimmed and "Sent".
    form.buttonOpacity = t > 14.5 && t < 15 ? 0.7 : 1.0;
    form.buttonLabel = t > 14.6 ? QStringLiteral("Sent \u2713") : QStringLiteral("Send message");
    return form;
}

QList<InputEvent> events()
{
    QList<InputEvent> list;
    for (double t = 0; t <= seconds; t += 1.0 / 60) {
        const QPointF p = pointerPosition(t);
        list.append(InputEvent { .t = t, .type = InputEventType::move, .x = p.x(), .y = p.y() });
    }
    // Clicks are appended after all the moves, and the keys after the clicks, so the list is
    // grouped by kind and its times don't ascend from end to end. Each press lasts 0.09 s: the one
    // at 2.6 s is released at 2.69 s.
    for (const Waypoint &w : pointerPath()) {
        if (!w.click)
            continue;
        list.append(InputEvent { .t = w.t, .type = InputEventType::down, .x = w.x, .y = w.y, .button = 0 });
        list.append(InputEvent { .t = w.t + 0.09, .type = InputEventType::up, .x = w.x, .y = w.y, .button = 0 });
    }
    // One event per character, at the moment typed() first includes it, so the two must keep using
    // the same start and step.
    for (qsizetype i = 0; i < emailText().size(); ++i)
        list.append(InputEvent {
            .t = emailStart + emailStep * double(i), .type = InputEventType::key, .chars = emailText().mid(i, 1) });
    for (qsizetype j = 0; j < messageText().size(); ++j)
        list.append(InputEvent { .t = messageStart + messageStep * double(j),
            .type = InputEventType::key,
            .chars = messageText().mid(j, 1) });
    return list;
}

void drawField(QPainter &p, const QString &string, bool caret, const QRectF &rect)
{
    roundedFill(p, rect, 10, white(0.96));
    p.setPen(QPen(white(0.8), 1));
    p.setBrush(Qt::NoBrush);
    // A 1-pixel pen is centred on its path; the half-pixel inset keeps the outline within the
    // filled rectangle.
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    text(p, rect.x() + 18, rect.y() + 16, caret && !string.isEmpty() ? string + QLatin1Char('|') : string,
        font(20, QFont::Normal), black);
}

void drawPage(QImage &image, const FormState &form)
{
    // Paints the page in one go. generate splits the same two steps, so that the static part is
    // painted once for the whole movie.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    drawStatic(p, image.width(), image.height());
    drawForm(p, image.width(), form);
}

QImage cameraFrame(double t)
{
    QImage image(cameraWidth, cameraHeight, QImage::Format_ARGB32_Premultiplied);
    image.setColorSpace(QColorSpace::SRgb);
    image.fill(QColor::fromRgbF(0.32f, 0.36f, 0.42f));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The silhouette is laid out from the bottom-left corner; QPainter counts from the top-left.
    const auto gradient = [&](QPointF centre, double inner, double outer, const QColor &colour) {
        const QPointF flipped(centre.x(), cameraHeight - centre.y());
        QRadialGradient g(flipped, outer);
        g.setColorAt(0, colour);
        // Solid colour up to the inner radius, then a fade to transparent at the outer one, which
        // gives a soft rim: for 120 and 128 the fade starts at 0.9375 of the radius.
        g.setColorAt(inner / outer, colour);
        g.setColorAt(1, QColor(0, 0, 0, 0));
        p.setBrush(g);
        p.drawEllipse(flipped, outer, outer);
    };
    // The body's centre lies 40 pixels below the bottom edge, so only the top of the circle shows
    // as shoulders. The head drawn after it overlaps it and sways 30 pixels to either side, one
    // full sway in 2π seconds.
    gradient(QPointF(640, -40), 300, 306, QColor::fromRgbF(0.2f, 0.2f, 0.28f));
    gradient(QPointF(640 + 30 * std::sin(t), 380), 120, 128, QColor::fromRgbF(0.93f, 0.76f, 0.62f));
    return image;
}

} // namespace Demo

ProjectBundle DemoGenerator::generate(
    const QString &libraryFolder, const Progress &progress, const CancelToken &cancel, const Trasher &trasher)
{
    // 1-2. One demo in the library: earlier ones (also a failed run's) go to the trash.
    const Trasher trash = trasher ? trasher : Trasher([](const QString &path) { Trash::moveToTrash(path); });
    const QDir folder(libraryFolder);
    for (const QString &entry : folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // Matches by prefix, so "Demo walkthrough 2" goes as well. An entry that fails to move
        // with a standard exception is left in place and the run carries on.
        if (!entry.startsWith(Demo::demoName) || QFileInfo(entry).suffix() != ProjectBundle::pathExtension)
            continue;
        try {
            trash(folder.filePath(entry));
        } catch (const std::exception &) {
        }
    }
    Demo::checkCancel(cancel);

    // 3-5. The bundle and its events.
    const ProjectBundle bundle = ProjectBundle::create(libraryFolder, Demo::demoName);
    const QList<InputEvent> events = Demo::events();
    bundle.writeEvents(EventLog(events));

    // 6-7. Screen and camera, side by side. The page is the same in every frame but for the form, so
    // it is drawn once and each frame copies it.
    QImage page(Demo::screenWidth, Demo::screenHeight, QImage::Format_ARGB32_Premultiplied);
    page.setColorSpace(QColorSpace::SRgb);
    {
        // The inner scope ends the painter before the worker threads start copying the page.
        QPainter p(&page);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        Demo::drawStatic(p, page.width(), page.height());
    }
    const auto screenFrame = [&page](int n) {
        // A deep copy for each frame: workers only read the shared page and paint on their own
        // image.
        QImage frame = page.copy();
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        Demo::drawForm(p, frame.width(), Demo::formAt(double(n) / Demo::fps));
        return frame;
    };
    std::atomic<int> framesDone { 0 };
    std::mutex progressMutex;
    const int totalFrames = 2 * Demo::frameCount;
    const auto frameDone = [&] {
        // Counts the frames of both movies together and reports every 24th. The call comes from an
        // encoding thread, one at a time thanks to the mutex, but two reports may arrive in
        // swapped order. The factor 0.95 leaves the last part for the project and thumbnail: 720
        // of 1440 frames would report 0.475.
        const int done = ++framesDone;
        if (progress && done % 24 == 0) {
            const std::lock_guard lock(progressMutex);
            progress(0.95 * double(done) / totalFrames);
        }
    };
    const std::optional<QString> screenPath = bundle.file(BundleFile::screen);
    const std::optional<QString> cameraPath = bundle.file(BundleFile::camera);
    std::exception_ptr cameraError;
    std::thread camera([&] {
        try {
            // A single worker for the camera, so its encoder may use all the cores; the screen
            // movie below gets a third of the cores as workers, between 1 and 4.
            Demo::writeMovie(Demo::writerSettings(*cameraPath, VideoCodec::h264, Demo::cameraWidth,
                                 Demo::cameraHeight, 6'000'000),
                1, [](int n) { return Demo::cameraFrame(double(n) / Demo::fps); }, cancel, frameDone);
        } catch (...) {
            cameraError = std::current_exception();
        }
    });
    std::exception_ptr screenError;
    try {
        const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
        Demo::writeMovie(Demo::writerSettings(*screenPath, VideoCodec::hevc, Demo::screenWidth, Demo::screenHeight,
                             30'000'000),
            std::clamp(cores / 3, 1, 4), screenFrame, cancel, frameDone);
    } catch (...) {
        // Held back rather than thrown, since the camera thread must be joined first: destroying a
        // joinable std::thread terminates the program, and the thread uses this function's locals.
        // A failure here doesn't stop the camera movie, which is waited for to its end.
        screenError = std::current_exception();
    }
    camera.join();
    // When both movies fail, the screen's error is the one reported.
    if (screenError)
        std::rethrow_exception(screenError);
    if (cameraError)
        std::rethrow_exception(cameraError);
    // The last point where cancelling takes effect; a bundle abandoned here stays in the library
    // until the next run clears it.
    Demo::checkCancel(cancel);

    // 8. The project: one display recording with its camera, split then bubble, automatic zooms.
    Clip clip(Demo::seconds, Size { Demo::screenWidth, Demo::screenHeight },
        Rect { 0, 0, Demo::screenWidth, Demo::screenHeight }, SourceKind::display, QStringLiteral("Demo display"));
    clip.cameraFile = BundleFile::camera;
    Project project(Demo::demoName, clip);
    project.edits.layouts = { LayoutSegment(0, LayoutKind::split, LayoutTransition::slide),
        LayoutSegment(2, LayoutKind::bubble, LayoutTransition::slide) };
    // Uses the same events that were written to the bundle, and comes before writeProject so that
    // the zooms are saved with the project.
    regenerateAutoZooms(project, events);
    bundle.writeProject(project);

    // 9. The library's picture of it; a failure leaves the project without one.
    writeThumbnail(bundle);
    if (progress)
        progress(1.0);
    return bundle;
}

} // namespace corvelle
