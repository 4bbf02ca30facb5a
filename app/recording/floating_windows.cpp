/*
 * Shows and places the windows around a recording: control bar, camera bubble, notes, countdown,
 * capture outline, tray timer and region picker. Each show method finds the display's screen,
 * creates its panel if needed, fills it with a view and presents it. showOutline() also records
 * the captured area, which keepOffCapture() uses to move panels aside; until then that step does
 * nothing. Panels delete themselves when closed, so the hide methods close them and clear the
 * pointers. Layout arithmetic sits in plain functions on rectangles in device-independent pixels,
 * while capture bounds arrive in device pixels and are divided by a screen's ratio.
 */
#include "app/recording/floating_windows.h"

#include "app/platform/reduce_motion.h"
#include "app/platform/settings_store.h"
#include "app/platform/window_list.h"
#include "app/platform/x11_connection.h"
#include "app/recording/camera_manager.h"
#include "app/recording/hud_views.h"
#include "app/recording/recording_controller.h"
#include "app/ui/floating_window_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QIcon>
#include <QPixmap>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include <cmath>

namespace corvelle {

// Panels -----------------------------------------------------------------------------------------

FloatingPanel::FloatingPanel(const QString &name, bool movableByBackground, bool ignoresMouse, bool acceptsKey)
    : QWidget(nullptr,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
            | (acceptsKey ? Qt::WindowFlags() : Qt::WindowDoesNotAcceptFocus)
            // A managed window's frame would catch the clicks the panel lets through: the panels
            // that ignore the mouse bypass the window manager.
            | (ignoresMouse ? Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint : Qt::WindowFlags()))
    , m_movable(movableByBackground)
    , m_ignoresMouse(ignoresMouse)
{
    setObjectName(name);
    // Showing a panel must not take the focus from the application being used.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // close() also destroys the panel, so a holder must drop its pointer and build a new panel the
    // next time.
    setAttribute(Qt::WA_DeleteOnClose);
    // Translucent with or without a compositor, so the margins hold the card's shadow (a window
    // capture shows it); without one, reshape() masks the window to the card on screen.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
}

// Takes ownership of `content`, which must be a new view and not null: the one in place is hidden
// now and deleted from the event loop, so a handler of that view that led here can still return.
void FloatingPanel::setContent(Hud::HudView *content)
{
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    content->setParent(this);
    content->move(0, 0);
    // Setting a parent hides a widget, so it has to be shown again explicitly.
    content->show();
    reshape();
}

// Call this after any change of content or size, since the mask is taken from the card as it is at
// that moment and does not follow by itself.
void FloatingPanel::reshape()
{
    if (!m_content)
        return;
    if (!compositing())
        setMask(m_content->cardRegion());
    // A mask brings X's default input shape back.
    if (m_ignoresMouse && isVisible())
        passInputThrough(this);
}

void FloatingPanel::present()
{
    const bool wasVisible = isVisible();
    if (!wasVisible) {
        // Asking for the id creates the native window, so there is one to set up before it is
        // mapped. A panel that is already visible skips this and is only raised and reshaped.
        winId();
        keepFloatingOnAllDesktops(this);
        show();
        keepFloatingOnAllDesktops(this);
    }
    raise();
    reshape();
}

// Hands the drag to the window system. Only presses that no child widget accepted arrive here, so
// buttons on the card keep working.
void FloatingPanel::mousePressEvent(QMouseEvent *event)
{
    if (m_movable && event->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// Geometry ---------------------------------------------------------------------------------------

namespace FloatingGeometry {

// Centred, with its lower edge 6 above the bottom of the area: in 1920 × 1040 at the origin the
// bar is at (795, 942) and ends at 1034. The bottom is computed from top and height because
// QRect::bottom() is one less.
QRect controlBar(const QRect &v)
{
    const int bottom = v.top() + v.height();
    return { v.left() + v.width() / 2 - 165, bottom - 98, 330, 92 };
}

// The offset of 222 is the side of 190 plus a margin of 32, the same margin as on the left.
QRect bubble(const QRect &v) { return { v.left() + 32, v.top() + v.height() - 222, 190, 190 }; }

// Sits 4 from the right and top edges: 348 is the width of 344 plus that margin.
QRect notes(const QRect &v) { return { v.left() + v.width() - 348, v.top() + 4, 344, 344 }; }

QRect countdown(const QRect &full) { return { full.left() + full.width() / 2 - 70, full.top() + full.height() / 2 - 70, 140, 140 }; }

// Adds 36 on every side, hence 72 to each dimension: an area at (100, 100) sized 800 × 600 gives a
// panel at (64, 64) sized 872 × 672.
QRect outline(const QRectF &t)
{
    return QRectF(t.x() - 36, t.y() - 36, t.width() + 72, t.height() + 72).toRect();
}

// Finds a place for `frame` that does not touch `capture`, trying below, above, left and right in
// that order. A frame that is already clear is returned unchanged, and none means that no side has
// room.
std::optional<QRect> clearOf(const QRect &frame, const QRect &capture, const QRect &visible, int inset)
{
    if (!frame.intersects(capture))
        return frame;
    const int captureBottom = capture.top() + capture.height();
    const int captureRight = capture.left() + capture.width();
    const QRect tries[] = {
        { frame.left(), captureBottom + inset, frame.width(), frame.height() },
        { frame.left(), capture.top() - inset - frame.height(), frame.width(), frame.height() },
        { capture.left() - inset - frame.width(), frame.top(), frame.width(), frame.height() },
        { captureRight + inset, frame.top(), frame.width(), frame.height() },
    };
    for (QRect candidate : tries) {
        // Clamping into the visible area can push a candidate back over the capture, so the
        // overlap is tested afterwards. With 1920 × 1040 visible, a capture at (400, 200) sized
        // 1100 × 800, a bar at (795, 942) sized 330 × 92 and an inset of 6, the place below is
        // clamped from 1006 to 948 and still overlaps; the place above, at 102, is clear and wins.
        candidate.moveLeft(std::clamp(candidate.left(), visible.left(), std::max(visible.left(), visible.left() + visible.width() - candidate.width())));
        candidate.moveTop(std::clamp(candidate.top(), visible.top(), std::max(visible.top(), visible.top() + visible.height() - candidate.height())));
        if (!candidate.intersects(capture))
            return candidate;
    }
    return std::nullopt;
}

// Resizes around the middle of the lower edge, so the bar grows upwards and to both sides. A frame
// at (795, 942) sized 330 × 92 refitted to 200 × 80 moves to (860, 954), and its bottom stays at
// 1034. A fitting size of 20 or less on either side is ignored and the old frame kept.
QRect refit(const QRect &frame, const QSize &fitting)
{
    if (fitting.width() <= 20 || fitting.height() <= 20)
        return frame;
    const int bottom = frame.top() + frame.height();
    const int x = int(std::lround(frame.left() + (frame.width() - fitting.width()) * 0.5));
    return { x, bottom - fitting.height(), fitting.width(), fitting.height() };
}

} // namespace FloatingGeometry

// Menu-bar timer ---------------------------------------------------------------------------------

class FloatingWindows::MenuBarTimer {
public:
    explicit MenuBarTimer(std::function<void()> onClick)
        : m_onClick(std::move(onClick))
    {
        m_started.start();
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            return; // no tray host, no item: the control bar stays the only control
        m_item = std::make_unique<QSystemTrayIcon>();
        m_item->setToolTip(QStringLiteral("Stop recording"));
        QObject::connect(m_item.get(), &QSystemTrayIcon::activated, m_item.get(), [this](QSystemTrayIcon::ActivationReason) {
            if (m_onClick)
                m_onClick();
        });
        redraw();
        m_item->show();
        m_pulse.setInterval(50);
        QObject::connect(&m_pulse, &QTimer::timeout, [this] { redraw(); });
        // Twenty redraws a second animate the pulse. The connection has no context object, but the
        // timer is a member, so it cannot fire after this object is gone.
        m_pulse.start();
    }
    void setElapsed(double seconds)
    {
        m_text = Hud::timeText(seconds);
        redraw();
    }
    void redraw()
    {
        if (!m_item)
            return;
        // The pulse runs on time since this object was made, not on the recording time shown, so
        // it goes on while the text stands still. Reduced motion fixes it at 0.
        const double p = ReduceMotion::shared().reduceMotion() ? 0 : Hud::menuBarPulse(m_started.elapsed() / 1000.0);
        m_item->setIcon(QIcon(QPixmap::fromImage(Hud::menuBarImage(m_text, p))));
    }
    QSystemTrayIcon *item() const { return m_item.get(); }
    ~MenuBarTimer()
    {
        m_pulse.stop();
        // A click on the item stops the take, which removes the item from inside its own signal.
        if (m_item) {
            m_item->hide();
            // Ownership moves from the smart pointer to the event loop; a plain reset would delete
            // the item immediately.
            m_item.release()->deleteLater();
        }
    }

private:
    std::function<void()> m_onClick;
    QString m_text = QStringLiteral("00:00");
    QElapsedTimer m_started;
    QTimer m_pulse;
    std::unique_ptr<QSystemTrayIcon> m_item;
};

// Floating windows -------------------------------------------------------------------------------

FloatingWindows::FloatingWindows() = default;

FloatingWindows::~FloatingWindows()
{
    // This leaves the control bar alone, so the bar is closed separately.
    hideRecordingWindows();
    hideControlBar();
    if (m_regionPicker)
        m_regionPicker->close(); // without its completion: the caller goes with this object
}

// Must come before showControlBar(), which does nothing without a controller; a bubble shown
// earlier gets no camera manager.
void FloatingWindows::attach(RecordingController &controller) { m_controller = &controller; }

// Matches a display to a screen by its bounds, since the two sides share no id. Null comes back
// only when there is no screen at all.
QScreen *FloatingWindows::screenForDisplay(std::uint32_t displayID) const
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (m_controller) {
        if (const std::optional<Rect> bounds = m_controller->sources().displayBounds(displayID)) {
            for (QScreen *screen : screens) {
                const QRectF g = screen->geometry();
                const double r = screen->devicePixelRatio();
                // The bounds are in device pixels, so the screen's geometry is scaled up first: a
                // width of 1536 at ratio 1.25 matches 1920. The half-pixel tolerance absorbs
                // rounding from fractional ratios.
                if (std::abs(g.x() * r - bounds->x) < 0.5 && std::abs(g.y() * r - bounds->y) < 0.5
                    && std::abs(g.width() * r - bounds->width) < 0.5 && std::abs(g.height() * r - bounds->height) < 0.5)
                    return screen;
            }
        }
    }
    if (QScreen *primary = QGuiApplication::primaryScreen())
        return primary;
    return screens.isEmpty() ? nullptr : screens.first();
}

// Moves a panel off the captured area, first within its own screen, then to another one. When
// neither is possible the panel stays where it is. Only the position changes, never the size.
void FloatingWindows::keepOffCapture(FloatingPanel *panel, QScreen *screen, int inset)
{
    if (!m_captureFrame || !screen)
        return;
    if (const std::optional<QRect> clear = FloatingGeometry::clearOf(panel->geometry(), *m_captureFrame, screen->availableGeometry(), inset)) {
        panel->move(clear->topLeft());
        return;
    }
    // Its default place on another display, when there is one.
    for (QScreen *other : QGuiApplication::screens())
        if (other != screen) {
            const QRect visible = other->availableGeometry();
            const QRect place = panel == m_controlBar ? FloatingGeometry::controlBar(visible)
                : panel == m_bubble                    ? FloatingGeometry::bubble(visible)
                                                       : FloatingGeometry::notes(visible);
            panel->move(place.topLeft());
            return;
        }
}

void FloatingWindows::showControlBar(std::uint32_t displayID)
{
    if (!m_controller)
        return;
    QScreen *screen = screenForDisplay(displayID);
    m_barDisplay = displayID;
    // An existing bar is reused with its position and gets only a new view, so a repeated call
    // does not undo a move by the user.
    if (!m_controlBar) {
        m_controlBar = new FloatingPanel(QStringLiteral("controlBar"), true, false, false);
        if (screen)
            m_controlBar->setGeometry(FloatingGeometry::controlBar(screen->availableGeometry()));
        m_barAtDefault = true;
    }
    m_controlBar->setContent(new Hud::ControlBarView(*m_controller));
    refitControlBar();
    // Without this, each further call would add another connection and another refit per state
    // change.
    QObject::disconnect(m_stateSink);
    QPointer<FloatingPanel> bar = m_controlBar;
    // After the new layout is laid out: one more turn of the event loop.
    m_stateSink = QObject::connect(m_controller, &RecordingController::stateChanged, m_controlBar, [this, bar] {
        QTimer::singleShot(0, bar, [this, bar] {
            // A closed bar can still exist until the event loop deletes it, and a new one may have
            // taken its place, so the delayed refit acts only on the current bar.
            if (bar && bar == m_controlBar)
                refitControlBar();
        });
    });
    m_controlBar->present();
}

// Fits the bar to its view's present layout. The view is adjusted first so its size is up to date,
// and the mask is renewed last because it depends on the card's new shape.
void FloatingWindows::refitControlBar()
{
    if (!m_controlBar || !m_controlBar->content())
        return;
    Hud::HudView *content = m_controlBar->content();
    content->adjustSize();
    const QRect frame = FloatingGeometry::refit(m_controlBar->geometry(), content->sizeHint().expandedTo(content->minimumSize()));
    m_controlBar->setGeometry(frame);
    m_controlBar->reshape();
    m_controlBar->update();
}

// Gives the places the panels cover on screen, in global coordinates. The outline is left out
// here, though panelWindows() has it: its rectangle spans the whole captured area.
QList<QRect> FloatingWindows::panelFrames() const
{
    QList<QRect> frames;
    for (const QPointer<FloatingPanel> &panel : {m_controlBar, m_bubble, m_notes, m_countdown}) {
        if (!panel || !panel->isVisible())
            continue;
        // The shape, not the frame: the shadow margins around a card show what lies beneath.
        const QRect local = panel->mask().isEmpty() ? panel->rect() : panel->mask().boundingRect();
        frames.append(local.translated(panel->mapToGlobal(QPoint(0, 0))));
    }
    return frames;
}

QList<std::uint32_t> FloatingWindows::panelWindows() const
{
    QList<std::uint32_t> windows;
    // internalWinId() does not create a native window as winId() would, so panels that never had
    // one are skipped. Visibility is not asked, so hidden notes are still listed.
    for (const QPointer<FloatingPanel> &panel : {m_controlBar, m_bubble, m_notes, m_countdown, m_outline})
        if (panel && panel->internalWinId())
            windows.append(std::uint32_t(panel->internalWinId()));
    return windows;
}

// Forgets the bar entirely: the next showControlBar() builds a new one at the default place. The
// pointer is cleared here because the deletion itself may come later.
void FloatingWindows::hideControlBar()
{
    QObject::disconnect(m_stateSink);
    if (m_controlBar)
        m_controlBar->close();
    m_controlBar = nullptr;
    m_barAtDefault = false;
}

// Draws the outline around what `target` reports and keeps following it. `target` is called at
// once and then from a timer, so whatever it captures must live until hideOutline(). If the first
// call gives nothing, no outline appears and no captured area is set.
void FloatingWindows::showOutline(const QString &label, std::function<std::optional<Rect>()> target)
{
    hideOutline();
    const std::optional<Rect> first = target();
    if (!first)
        return;
    QScreen *screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    auto pointsOf = [ratio](const Rect &r) { return QRectF(r.x / ratio, r.y / ratio, r.width / ratio, r.height / ratio); };
    const QRectF rect = pointsOf(*first);
    // Rounds outwards, so a pixel the capture covers only in part counts as captured.
    m_captureFrame = rect.toAlignedRect();
    m_outline = new FloatingPanel(QStringLiteral("outline"), false, true, false);
    m_outline->setContent(new Hud::RecordingOutlineView(rect.size(), label));
    m_outline->setGeometry(FloatingGeometry::outline(rect));
    m_outline->present();
    m_outlineLast = first;
    // The bar came up just before at its default place: keep it off what is recorded.
    if (m_controlBar && m_barAtDefault)
        keepOffCapture(m_controlBar, screenForDisplay(m_barDisplay), 6);

    // As a child of the panel the timer is destroyed with it, so closing the outline also ends the
    // polling, which runs about three times a second.
    m_outlineTimer = new QTimer(m_outline);
    m_outlineTimer->setInterval(300);
    QPointer<FloatingPanel> panel = m_outline;
    QObject::connect(m_outlineTimer, &QTimer::timeout, m_outline, [this, panel, target, label, pointsOf] {
        if (!panel)
            return;
        const std::optional<Rect> now = target();
        if (!now || (m_outlineLast && *now == *m_outlineLast))
            return; // a window that is gone leaves the outline where it was
        const QRectF r = pointsOf(*now);
        // The view is built for one size, so a resize needs a new view while a plain move only
        // shifts the panel.
        if (!m_outlineLast || now->width != m_outlineLast->width || now->height != m_outlineLast->height)
            panel->setContent(new Hud::RecordingOutlineView(r.size(), label));
        m_outlineLast = now;
        m_captureFrame = r.toAlignedRect();
        panel->setGeometry(FloatingGeometry::outline(r));
        panel->reshape();
    });
    m_outlineTimer->start();
}

// Also clears the captured area, after which keepOffCapture() leaves panels alone. showOutline()
// calls this first, so two outlines never exist together.
void FloatingWindows::hideOutline()
{
    if (m_outline)
        m_outline->close();
    m_outline = nullptr;
    m_outlineTimer = nullptr; // a child of the panel
    m_outlineLast.reset();
    m_captureFrame.reset();
}

// Every call installs a new view with the given crop, but placement and avoidance happen only on
// creation: a bubble the user has moved stays there.
void FloatingWindows::showBubble(std::uint32_t displayID, Rect crop)
{
    QScreen *screen = screenForDisplay(displayID);
    const bool created = !m_bubble;
    if (created) {
        m_bubble = new FloatingPanel(QStringLiteral("bubble"), true, false, false);
        if (screen)
            m_bubble->setGeometry(FloatingGeometry::bubble(screen->availableGeometry()));
    }
    CameraManager *manager = m_controller ? m_controller->camera().manager() : nullptr;
    m_bubble->setContent(new Hud::BubbleView(manager, crop));
    if (created)
        keepOffCapture(m_bubble, screen, 32);
    m_bubble->present();
}

void FloatingWindows::showNotes(std::uint32_t displayID)
{
    QScreen *screen = screenForDisplay(displayID);
    const bool created = !m_notes;
    if (created) {
        // The one panel here created to accept keyboard focus.
        m_notes = new FloatingPanel(QStringLiteral("notes"), true, false, true);
        if (screen)
            m_notes->setGeometry(FloatingGeometry::notes(screen->availableGeometry()));
    }
    m_notes->setContent(new Hud::SpeakerNotesView);
    if (created)
        keepOffCapture(m_notes, screen, 4);
    m_notes->present();
}

bool FloatingWindows::notesVisible() const { return m_notes && m_notes->isVisible(); }

void FloatingWindows::hideNotes()
{
    // Out of sight but kept, so the hot key brings it back where the user left it.
    if (m_notes)
        m_notes->hide();
}

// The first call creates and centres the panel; later ones only change the number, so the
// countdown stays on its first display even if another id is passed. It is centred on the full
// screen geometry, not on the area left free by docks and bars.
void FloatingWindows::showCountdown(int seconds, std::uint32_t displayID)
{
    QScreen *screen = screenForDisplay(displayID);
    if (!m_countdown) {
        m_countdown = new FloatingPanel(QStringLiteral("countdown"), false, true, false);
        if (screen)
            m_countdown->setGeometry(FloatingGeometry::countdown(screen->geometry()));
        m_countdown->setContent(new Hud::CountdownView(seconds));
    } else if (auto *view = dynamic_cast<Hud::CountdownView *>(m_countdown->content())) {
        view->setNumber(seconds);
    }
    m_countdown->present();
}

void FloatingWindows::hideCountdown()
{
    if (m_countdown)
        m_countdown->close();
    m_countdown = nullptr;
}

void FloatingWindows::showMenuBarTimer(std::function<void()> onClick)
{
    // The old item goes first, so it disappears even when the setting turns the timer off. Only a
    // stored false does that; a missing value still shows it.
    m_menuBar.reset();
    const QSettings settings;
    if (SettingsStore::readBool(settings, QStringLiteral("showMenuBarTimer")) == std::optional(false))
        return;
    m_menuBar = std::make_unique<MenuBarTimer>(std::move(onClick));
}

void FloatingWindows::setElapsed(double seconds)
{
    if (m_menuBar)
        m_menuBar->setElapsed(seconds);
}

QSystemTrayIcon *FloatingWindows::menuBarItem() const { return m_menuBar ? m_menuBar->item() : nullptr; }

void FloatingWindows::hideRecordingWindows()
{
    // The loop takes addresses so that it clears the members themselves, not copies. Notes are
    // really closed here, unlike in hideNotes(), so their position is not kept for the next take.
    for (QPointer<FloatingPanel> *panel : { &m_bubble, &m_notes, &m_countdown }) {
        if (*panel)
            (*panel)->close();
        *panel = nullptr;
    }
    hideOutline();
    m_menuBar.reset();
}

// Region picker ----------------------------------------------------------------------------------

namespace {

QList<std::pair<QString, Rect>> snapWindows(QScreen *screen);

// One factory for the whole process, empty until setRegionPickerFactory() is called. As a local
// static it is constructed on first use, whatever the order in which other statics are set up.
FloatingWindows::RegionPickerFactory &pickerFactory()
{
    static FloatingWindows::RegionPickerFactory factory;
    return factory;
}

// The full-screen window under the picker: above everything, past the window manager, holding the
// keyboard so Return and Escape reach it whichever of its controls was clicked last. The pointer is not
// grabbed: the window covers the display, and a grab would hand every press to the view, never to its
// toolbar's buttons. Without a compositor it shows a picture of its display taken before it maps,
// under the picker's shade.
class RegionPickerWindow : public QWidget {
public:
    explicit RegionPickerWindow(QScreen *screen)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint)
    {
        setObjectName(QStringLiteral("regionPicker"));
        setAttribute(Qt::WA_DeleteOnClose);
        if (compositing())
            setAttribute(Qt::WA_TranslucentBackground);
        else if (screen)
            m_background = screen->grabWindow(0);
        if (screen)
            setGeometry(screen->geometry());
    }
    // The keyboard grab is the view's: Qt hands grabbed keys to the grabbing widget itself.
    void open(QWidget *view)
    {
        m_view = view;
        // Qt lets only a visible widget grab the keyboard, so the window is shown before the view
        // asks for it.
        show();
        raise();
        activateWindow();
        view->setFocus();
        view->grabKeyboard();
    }
    // Gives the keyboard back before closing, and the close then deletes the window. No completion
    // runs from here; the caller decides whether to report a result.
    void dismiss()
    {
        if (m_view)
            m_view->releaseKeyboard();
        unsetCursor();
        close();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_background.isNull())
            return;
        QPainter painter(this);
        // Scaling to the window's rectangle makes the picture cover it whatever pixel ratio it was
        // taken at.
        painter.drawPixmap(rect(), m_background);
    }
    void resizeEvent(QResizeEvent *) override
    {
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->setGeometry(rect());
    }

private:
    QPixmap m_background;
    QPointer<QWidget> m_view;
};

} // namespace

namespace {
// The windows of other applications the picker snaps to, front to back: mapped and not hidden,
// normal or dialog, larger than 120 × 90, as frames in the screen's own device-independent pixels.
QList<std::pair<QString, Rect>> snapWindows(QScreen *screen)
{
    QList<std::pair<QString, Rect>> result;
    if (!screen)
        return result;
    QList<WindowInfo> windows = WindowList::query({});
    // The stacking order, bottom to top, decides the order; the client list does not.
    X11Connection x11({});
    QList<quint32> stacking;
    if (x11.isValid()) {
        xcb_connection_t *c = x11.get();
        auto *reply = xcb_get_property_reply(c,
            xcb_get_property(c, 0, x11.root(), internAtom(c, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 4096), nullptr);
        if (reply) {
            const auto *ids = static_cast<const quint32 *>(xcb_get_property_value(reply));
            // The property runs from bottom to top, so prepending puts the front window first: A,
            // B, C becomes C, B, A. The value's length is in bytes and each id takes four.
            for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
                stacking.prepend(ids[i]);
            // The caller owns an xcb reply and must release it with free().
            std::free(reply);
        }
    }
    std::stable_sort(windows.begin(), windows.end(), [&stacking](const WindowInfo &a, const WindowInfo &b) {
        const qsizetype ia = stacking.indexOf(a.id), ib = stacking.indexOf(b.id);
        // Windows missing from the stacking list sort behind all listed ones. The sort is stable,
        // so they keep the query's order, as does the whole list when the stacking could not be
        // read.
        return (ia < 0 ? stacking.size() : ia) < (ib < 0 ? stacking.size() : ib);
    });
    // Collected by id as well as checked by process below, so this application's windows are left
    // out even if their process id is not reported.
    QSet<quint32> own;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->internalWinId())
            own.insert(quint32(widget->internalWinId()));
    const double ratio = screen->devicePixelRatio();
    const QPointF origin = QPointF(screen->geometry().topLeft()) * ratio;
    for (const WindowInfo &window : windows) {
        if (!window.onScreen || own.contains(window.id) || window.pid == QCoreApplication::applicationPid())
            continue;
        if (window.type != WindowType::normal && window.type != WindowType::dialog)
            continue;
        // Converts device pixels in the root window to the screen's own coordinates. At ratio 2
        // with the screen's origin at 3840 device pixels, a window at (4040, 200) sized 1600 ×
        // 1000 becomes (100, 100) sized 800 × 500. Windows on other screens are not filtered out;
        // their frames simply lie outside this screen.
        const QRectF frame((window.geometry.x() - origin.x()) / ratio, (window.geometry.y() - origin.y()) / ratio,
            window.geometry.width() / ratio, window.geometry.height() / ratio);
        // Compared after the division, so at ratio 2 a window 240 device pixels wide counts as 120
        // and is skipped.
        if (frame.width() <= 120 || frame.height() <= 90)
            continue;
        result.append({ window.appName.isEmpty() ? QStringLiteral("Window") : window.appName,
            Rect { frame.x(), frame.y(), frame.width(), frame.height() } });
    }
    return result;
}
} // namespace

void FloatingWindows::setRegionPickerFactory(RegionPickerFactory factory) { pickerFactory() = std::move(factory); }

void FloatingWindows::showRegionPicker(std::uint32_t displayID, CaptureAspect aspect, std::optional<Rect> region,
    std::optional<QList<std::pair<QString, Rect>>> windows, std::optional<Point> hover, RegionPickDone done)
{
    // A second picker replaces the first, which closes without its completion: one picker, one grab.
    if (auto *old = static_cast<RegionPickerWindow *>(m_regionPicker.data())) {
        m_regionPicker = nullptr;
        old->dismiss();
    }
    // Without an installed factory no picker opens and `done` is not called; a picker that was
    // already open has been closed by then.
    if (!pickerFactory())
        return;
    QScreen *screen = screenForDisplay(displayID);
    auto *window = new RegionPickerWindow(screen);
    QPointer<RegionPickerWindow> weakWindow(window);
    // The completion can outlive this object, so it holds a weak reference and looks at the member
    // only while that is alive.
    std::weak_ptr<int> alive = m_alive;
    RegionPickDone finish = [this, alive, weakWindow, done](std::optional<Rect> rect, std::optional<CaptureAspect> picked) {
        // Closed and ungrabbed before the caller hears of it.
        if (weakWindow)
            weakWindow->dismiss();
        // Clears the member only if it still refers to this picker, so a newer one is not
        // forgotten.
        if (!alive.expired() && m_regionPicker == weakWindow)
            m_regionPicker = nullptr;
        // Runs last, because the caller may open another picker from here, and that one must find
        // the member already cleared.
        if (done)
            done(rect, picked);
    };
    const std::optional<QPointF> start = hover ? std::optional(QPointF(hover->x, hover->y)) : std::nullopt;
    QWidget *view = pickerFactory()(QSizeF(window->size()), windows.value_or(snapWindows(screen)), region, aspect, start,
        std::move(finish), window);
    if (!view) {
        // This window was never shown and holds no grab, so it is deleted without dismiss(); the
        // member still has no picker.
        window->deleteLater();
        return;
    }
    view->setGeometry(window->rect());
    m_regionPicker = window;
    window->open(view);
}

// Callers receive the interface only and need not know the concrete class.
std::unique_ptr<TakeFloatingWindows> makeFloatingWindows() { return std::make_unique<FloatingWindows>(); }

} // namespace corvelle
