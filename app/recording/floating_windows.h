#pragma once

#include "app/recording/hud_views.h"
#include "app/recording/recording_services.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

class QScreen;
class QSystemTrayIcon;
class QTimer;

namespace corvelle {

class RecordingController;

// A frameless floating top-level: a tool window over all others on every desktop, shown without
// taking focus, translucent around its card. Without a compositor it is shaped to its card on screen
// (the shadow stays in its picture only); one that ignores the mouse lets every click through.
class FloatingPanel : public QWidget {
public:
    FloatingPanel(const QString &name, bool movableByBackground, bool ignoresMouse, bool acceptsKey);
    // Replaces the content (the old view is deleted later, never while it handles an event).
    void setContent(Hud::HudView *content);
    Hud::HudView *content() const { return m_content; }
    // Shows the panel over everything without activating it, or reshapes a shown one.
    void present();
    void reshape();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool m_movable;
    bool m_ignoresMouse;
    QPointer<Hud::HudView> m_content;
};

// The panel positions, in Qt's top-left coordinates on the screen's available geometry.
namespace FloatingGeometry {
QRect controlBar(const QRect &visible);
QRect bubble(const QRect &visible);
QRect notes(const QRect &visible);
QRect countdown(const QRect &full);
// The outline panel of a target rectangle (device-independent pixels): 36 more on every side.
QRect outline(const QRectF &target);
// A panel whose frame meets the capture frame tries below, above, left and right of it at `inset`,
// keeping its x (below, above) or y (sides), clamped to the visible frame; the first clear of the
// capture wins. Nothing when none is clear.
std::optional<QRect> clearOf(const QRect &frame, const QRect &capture, const QRect &visible, int inset);
// The bar's refit: the fitting size when both sides exceed 20, keeping the bottom and the centre.
QRect refit(const QRect &frame, const QSize &fitting);
} // namespace FloatingGeometry

// The recording's own windows: control bar, camera bubble, speaker notes, countdown, outline and
// the tray's timer. GUI thread only.
class FloatingWindows final : public TakeFloatingWindows {
public:
    // Makes the region picker's view (a layer above this one) inside the picker window: the screen
    // size in device-independent pixels, the snap windows (name, frame in that screen's pixels), the
    // start rectangle, aspect and pointer, and the completion. Installed once by the application;
    // without it no picker opens.
    using RegionPickerFactory = std::function<QWidget *(const QSizeF &screenSize, const QList<std::pair<QString, Rect>> &windows,
        std::optional<Rect> region, CaptureAspect aspect, std::optional<QPointF> hover, RegionPickDone done, QWidget *parent)>;
    static void setRegionPickerFactory(RegionPickerFactory factory);

    FloatingWindows();
    ~FloatingWindows() override;

    void attach(RecordingController &controller) override;
    void showControlBar(std::uint32_t displayID) override;
    void showOutline(const QString &label, std::function<std::optional<Rect>()> rect) override;
    void showBubble(std::uint32_t displayID, Rect crop) override;
    void showNotes(std::uint32_t displayID) override;
    bool notesVisible() const override;
    void hideNotes() override;
    void showCountdown(int seconds, std::uint32_t displayID) override;
    void hideCountdown() override;
    void showMenuBarTimer(std::function<void()> onClick) override;
    void setElapsed(double seconds) override;
    void hideRecordingWindows() override;
    void hideControlBar() override;
    QList<QRect> panelFrames() const override;
    QList<std::uint32_t> panelWindows() const override;
    void hideOutline();
    void showRegionPicker(std::uint32_t displayID, CaptureAspect aspect, std::optional<Rect> region,
        std::optional<QList<std::pair<QString, Rect>>> windows, std::optional<Point> hover, RegionPickDone done) override;

    // The screen of a display: the one whose geometry × device pixel ratio is the display's X
    // rectangle, else the primary one, else the first.
    QScreen *screenForDisplay(std::uint32_t displayID) const;

    FloatingPanel *controlBar() const { return m_controlBar; }
    FloatingPanel *bubble() const { return m_bubble; }
    FloatingPanel *notes() const { return m_notes; }
    FloatingPanel *countdown() const { return m_countdown; }
    FloatingPanel *outline() const { return m_outline; }
    QSystemTrayIcon *menuBarItem() const;
    QWidget *regionPicker() const { return m_regionPicker; }

private:
    class MenuBarTimer;
    void refitControlBar();
    // Moves a panel off the capture frame when its default place meets it.
    void keepOffCapture(FloatingPanel *panel, QScreen *screen, int inset);

    RecordingController *m_controller = nullptr;
    QPointer<FloatingPanel> m_controlBar;
    QPointer<FloatingPanel> m_bubble;
    QPointer<FloatingPanel> m_notes;
    QPointer<FloatingPanel> m_countdown;
    QPointer<FloatingPanel> m_outline;
    QMetaObject::Connection m_stateSink;
    QTimer *m_outlineTimer = nullptr;
    std::optional<Rect> m_outlineLast;
    std::optional<QRect> m_captureFrame; // the region or window take's frame, device-independent
    bool m_barAtDefault = false;
    std::uint32_t m_barDisplay = 0;
    std::unique_ptr<MenuBarTimer> m_menuBar;
    QPointer<QWidget> m_regionPicker;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0); // for callbacks that outlive this object
};

std::unique_ptr<TakeFloatingWindows> makeFloatingWindows();

} // namespace corvelle
