#pragma once

#include <QRegion>

#include <xcb/xcb.h>
#include <xcb/damage.h>
#include <xcb/render.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace corvelle {

// The screen as it would look without some windows, composed on the X server's side where a
// compositing manager runs (the selection _NET_WM_CM_S<screen> has an owner). The manager keeps every
// top-level window redirected, so each one's own pixmap holds its whole picture whatever lies above it:
// the mapped top-levels (override-redirect menus and tooltips included) are drawn in stacking order
// through XRender into one screen-sized pixmap, windows with alpha blended over what lies below, on the
// root's background pixmap (black without one). Left out: the given windows and, when asked, desktop
// windows (_NET_WM_WINDOW_TYPE_DESKTOP). Damage on each window and the root's structure events say where
// the picture changed: only there is it drawn again, each pixel once from the window that shows there
// (what opaque windows cover is not drawn), so a still screen costs no drawing. Used on one thread with
// its connection.
class X11ScreenComposer
{
public:
    // Nothing without a compositing manager, Composite 0.2, Render or Damage.
    static std::unique_ptr<X11ScreenComposer> create(xcb_connection_t *c, xcb_screen_t *screen, int screenNumber);
    ~X11ScreenComposer();
    X11ScreenComposer(const X11ScreenComposer &) = delete;
    X11ScreenComposer &operator=(const X11ScreenComposer &) = delete;

    // Windows (clients or top-levels) to leave out, and whether desktop windows are left out too.
    void setLeftOut(const std::vector<std::uint32_t> &windows, bool desktop);
    // Takes one event of the connection.
    void handleEvent(const xcb_generic_event_t *event);
    // Draws the screen anew into pixmap() when anything shown changed since the last time; true then.
    bool compose();
    // The next compose draws `area` (root pixels) again, the whole screen by default; for benchmarks.
    void markChanged(const QRegion &area = {}) { markDirty(area.isEmpty() ? m_screenArea : area); }
    // The composed screen, root-sized, of the root's depth.
    xcb_pixmap_t pixmap();

    // More pixmaps to compose into, each showing the root's `area` (of its size, the root's depth): a
    // capture's shared-memory pixmaps, which the X server then draws straight into, so the composed
    // screen needs no further copy to reach the client. Each keeps what changed since it was last drawn.
    int addTarget(xcb_pixmap_t pixmap, const QRect &area);
    // Brings target `index` up to date; false when nothing needed drawing.
    bool composeInto(int index);
    // Anything shown changed since the last compose into any target.
    bool changed() const { return m_changed; }

private:
    struct Window {
        int x = 0, y = 0, width = 0, height = 0, border = 0;
        bool viewable = false;
        xcb_visualid_t visual = 0;
        bool alpha = false;
        xcb_damage_damage_t damage = 0;
        xcb_pixmap_t pixmap = 0; // its redirected contents, border included; none when it was not named
        xcb_render_picture_t picture = 0;
        int pictureWidth = 0, pictureHeight = 0;
        std::optional<bool> desktop; // read once it is shown
    };

    X11ScreenComposer(xcb_connection_t *c, xcb_screen_t *screen);
    void refresh();
    void releasePicture(Window &window);
    void makePicture(xcb_window_t id, Window &window);
    bool isDesktop(xcb_window_t id);
    xcb_window_t topLevelOf(xcb_window_t window);
    void readBackground();
    struct Target {
        xcb_pixmap_t pixmap = 0;
        xcb_render_picture_t picture = 0;
        QRect area; // the root pixels it shows
        QRegion dirty; // root pixels to draw again
    };

    void markDirty(const QRegion &area);
    void clipTo(const Target &target, const QRegion &region);

    xcb_connection_t *m_c;
    xcb_screen_t *m_screen;
    uint8_t m_damageEvent = 0;
    std::map<xcb_visualid_t, xcb_render_pictformat_t> m_formats;
    std::set<xcb_render_pictformat_t> m_alphaFormats;
    xcb_render_pictformat_t m_rootFormat = 0;
    std::vector<Target> m_targets;
    int m_ownTarget = -1; // pixmap()'s, made when first asked for
    bool m_changed = true;
    xcb_render_picture_t m_background = 0;
    xcb_atom_t m_rootPixmapAtom = 0;
    xcb_atom_t m_typeAtom = 0;
    xcb_atom_t m_desktopAtom = 0;

    std::map<xcb_window_t, Window> m_windows;
    std::vector<xcb_window_t> m_order; // bottom first
    std::vector<std::uint32_t> m_leftOutRequested;
    std::set<xcb_window_t> m_leftOut; // their top-levels
    bool m_leaveDesktop = false;
    bool m_structureChanged = true;
    QRegion m_screenArea;
};

} // namespace corvelle
