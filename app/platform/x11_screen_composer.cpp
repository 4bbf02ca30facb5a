/*
 * Turns X events into redraws of only the stale parts of one or more target pixmaps. handleEvent
 * records damage as dirty regions on each target and, on a structure event, flags the cached
 * window list as stale. composeInto rebuilds that list through refresh when it is flagged, works
 * out from the top down which window shows at each dirty spot, then queues the drawing from the
 * bottom up. Targets share the window cache and the background but keep separate dirty regions, so
 * drawing one leaves the others' pending areas intact. Events have to be fed in before composing,
 * or the picture stays at its last known state.
 */
#include "app/platform/x11_screen_composer.h"

#include "app/platform/x11_connection.h"

#include <xcb/composite.h>

#include <algorithm>
#include <string>

namespace corvelle {

X11ScreenComposer::X11ScreenComposer(xcb_connection_t *c, xcb_screen_t *screen)
    : m_c(c)
    , m_screen(screen)
{
}

// A null result means composing is not possible here and the caller needs another way to grab.
// Each early return after the object exists destroys it again, which works because the destructor
// skips ids that are still zero.
std::unique_ptr<X11ScreenComposer> X11ScreenComposer::create(xcb_connection_t *c, xcb_screen_t *screen, int screenNumber)
{
    const std::string selection = "_NET_WM_CM_S" + std::to_string(screenNumber);
    const xcb_atom_t manager = internAtom(c, selection.c_str());
    X11Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, manager), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return nullptr;
    if (!hasExtension(c, &xcb_composite_id) || !hasExtension(c, &xcb_render_id) || !hasExtension(c, &xcb_damage_id))
        return nullptr;
    // The versions are negotiated before any other request of these extensions. Only Composite's
    // number is checked, since naming a window's pixmap came with 0.2; for Render and Damage a
    // reply is enough.
    X11Reply<xcb_composite_query_version_reply_t> composite(
        xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
    X11Reply<xcb_render_query_version_reply_t> render(
        xcb_render_query_version_reply(c, xcb_render_query_version(c, 0, 11), nullptr));
    X11Reply<xcb_damage_query_version_reply_t> damage(
        xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    if (!composite || (composite->major_version == 0 && composite->minor_version < 2) || !render || !damage)
        return nullptr;

    auto composer = std::unique_ptr<X11ScreenComposer>(new X11ScreenComposer(c, screen));
    X11Reply<xcb_render_query_pict_formats_reply_t> formats(
        xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr));
    if (!formats)
        return nullptr;
    // Render needs a picture format for each drawable, while windows report only a visual; this
    // map leads from one to the other.
    for (auto s = xcb_render_query_pict_formats_screens_iterator(formats.get()); s.rem; xcb_render_pictscreen_next(&s))
        for (auto d = xcb_render_pictscreen_depths_iterator(s.data); d.rem; xcb_render_pictdepth_next(&d))
            for (auto v = xcb_render_pictdepth_visuals_iterator(d.data); v.rem; xcb_render_pictvisual_next(&v))
                composer->m_formats[v.data->visual] = v.data->format;
    // A direct format with a non-zero alpha mask marks its windows as see-through. They are
    // blended and never hide what lies below them.
    for (auto f = xcb_render_query_pict_formats_formats_iterator(formats.get()); f.rem; xcb_render_pictforminfo_next(&f))
        if (f.data->type == XCB_RENDER_PICT_TYPE_DIRECT && f.data->direct.alpha_mask)
            composer->m_alphaFormats.insert(f.data->id);
    // All targets and the background use the root's format, so without it nothing could be drawn.
    const auto root = composer->m_formats.find(screen->root_visual);
    if (root == composer->m_formats.end())
        return nullptr;
    composer->m_rootFormat = root->second;
    // Extension event numbers are assigned by the server at run time, so the damage event's number
    // is computed from the extension's base.
    composer->m_damageEvent = xcb_get_extension_data(c, &xcb_damage_id)->first_event + XCB_DAMAGE_NOTIFY;
    composer->m_rootPixmapAtom = internAtom(c, "_XROOTPMAP_ID");
    composer->m_typeAtom = internAtom(c, "_NET_WM_WINDOW_TYPE");
    composer->m_desktopAtom = internAtom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");

    composer->m_screenArea = QRegion(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    // The root's children come, go, move and restack; the background pixmap is a root property.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    // This replaces the whole event mask this connection had on the root. Any further root event
    // needed on the same connection has to be part of this mask.
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    composer->readBackground();
    return composer;
}

// The connection has to outlive this object, as everything is released through it. Pixmaps handed
// to addTarget stay the caller's: only their pictures are freed here, while the pixmap made by
// pixmap() is freed too.
X11ScreenComposer::~X11ScreenComposer()
{
    for (auto &[id, window] : m_windows) {
        releasePicture(window);
        if (window.damage)
            xcb_damage_destroy(m_c, window.damage);
    }
    if (m_background)
        xcb_render_free_picture(m_c, m_background);
    for (const Target &target : m_targets)
        xcb_render_free_picture(m_c, target.picture);
    if (m_ownTarget >= 0)
        xcb_free_pixmap(m_c, m_targets[size_t(m_ownTarget)].pixmap);
    const uint32_t none = 0;
    xcb_change_window_attributes(m_c, m_screen->root, XCB_CW_EVENT_MASK, &none);
    // Requests are buffered on the client side, so without the flush the releases could wait until
    // something else is sent.
    xcb_flush(m_c);
}

// The windows are only remembered here; refresh later finds their top-levels. A repeated call with
// the same list in the same order returns at once, so it can be made before every grab without
// forcing a redraw.
void X11ScreenComposer::setLeftOut(const std::vector<std::uint32_t> &windows, bool desktop)
{
    if (windows == m_leftOutRequested && desktop == m_leaveDesktop)
        return;
    m_leftOutRequested = windows;
    m_leaveDesktop = desktop;
    m_structureChanged = true;
    // Leaving a window out or letting it back in causes no damage event, so the whole screen is
    // marked by hand.
    markDirty(m_screenArea);
}

// The area goes to every target, even those it does not touch; composeInto cuts it to the target's
// own area later.
void X11ScreenComposer::markDirty(const QRegion &area)
{
    m_changed = true;
    for (Target &target : m_targets) {
        target.dirty += area;
        // A client drawing in many small pieces: their bounds do as well, and keep the region cheap.
        if (target.dirty.rectCount() > 32)
            target.dirty = target.dirty.boundingRect();
    }
}

// The pixmap needs the root's depth to match the format used for its picture. Targets are never
// removed, so the returned index stays valid for the life of the object.
int X11ScreenComposer::addTarget(xcb_pixmap_t pixmap, const QRect &area)
{
    Target target;
    target.pixmap = pixmap;
    target.area = area;
    // A new target has undefined contents, so its first compose has to draw all of it.
    target.dirty = m_screenArea;
    target.picture = xcb_generate_id(m_c);
    xcb_render_create_picture(m_c, target.picture, pixmap, m_rootFormat, 0, nullptr);
    m_targets.push_back(target);
    return int(m_targets.size()) - 1;
}

xcb_pixmap_t X11ScreenComposer::pixmap()
{
    if (m_ownTarget < 0) {
        const xcb_pixmap_t pixmap = xcb_generate_id(m_c);
        xcb_create_pixmap(m_c, m_screen->root_depth, pixmap, m_screen->root, m_screen->width_in_pixels,
                          m_screen->height_in_pixels);
        m_ownTarget = addTarget(pixmap, m_screenArea.boundingRect());
    }
    return m_targets[size_t(m_ownTarget)].pixmap;
}

bool X11ScreenComposer::compose()
{
    // Called for its side effect: it creates the own target on first use, so that m_ownTarget is a
    // valid index on the next line.
    pixmap();
    return composeInto(m_ownTarget);
}

void X11ScreenComposer::handleEvent(const xcb_generic_event_t *event)
{
    // The top bit only tells that the event was sent by another client, so it is masked off before
    // comparing types.
    const uint8_t type = event->response_type & 0x7f;
    if (type == m_damageEvent) {
        const auto *damage = reinterpret_cast<const xcb_damage_notify_event_t *>(event);
        const xcb_window_t top = damage->drawable;
        // Changes in a left-out window do not show, so they cause no redraw.
        if (m_leftOut.count(top))
            return;
        // The area is the window's, from inside its border.
        const auto known = m_windows.find(top);
        // Without a known position the damage can't be placed on the screen, so all of it is drawn
        // again. For a known window at x 100 with a border of 2, damage at x 10 lands at root x
        // 112.
        if (known == m_windows.end())
            markDirty(m_screenArea);
        else
            markDirty(QRect(known->second.x + known->second.border + damage->area.x,
                            known->second.y + known->second.border + damage->area.y, damage->area.width, damage->area.height));
        return;
    }
    switch (type) {
    case XCB_CREATE_NOTIFY:
    case XCB_DESTROY_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_CONFIGURE_NOTIFY:
    case XCB_GRAVITY_NOTIFY:
    case XCB_CIRCULATE_NOTIFY:
        // The event's details are not applied one by one. A burst of moves and restacks between
        // two composes thus costs a single refresh.
        m_structureChanged = true;
        markDirty(m_screenArea);
        break;
    case XCB_PROPERTY_NOTIFY:
        if (reinterpret_cast<const xcb_property_notify_event_t *>(event)->atom == m_rootPixmapAtom) {
            readBackground();
            markDirty(m_screenArea);
        }
        break;
    default: break;
    }
}

// Leaves m_background at 0 when there is no usable pixmap, and composeInto then fills with black.
// Only the picture is owned here; the pixmap belongs to whoever set the property.
void X11ScreenComposer::readBackground()
{
    if (m_background) {
        xcb_render_free_picture(m_c, m_background);
        m_background = 0;
    }
    X11Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        m_c, xcb_get_property(m_c, 0, m_screen->root, m_rootPixmapAtom, XCB_ATOM_PIXMAP, 0, 1), nullptr));
    // The length is in bytes: 4 is exactly one 32-bit pixmap id.
    if (!property || xcb_get_property_value_length(property.get()) != 4)
        return;
    const xcb_pixmap_t pixmap = *static_cast<const uint32_t *>(xcb_get_property_value(property.get()));
    if (!pixmap)
        return;
    m_background = xcb_generate_id(m_c);
    // With repeat, a pixmap smaller than the screen is tiled over it.
    const uint32_t repeat = XCB_RENDER_REPEAT_NORMAL;
    // The property can name a pixmap that is gone or of another depth. The checked request brings
    // that error back here, where it can be handled, instead of into the event queue.
    xcb_generic_error_t *error = xcb_request_check(
        m_c, xcb_render_create_picture_checked(m_c, m_background, pixmap, m_rootFormat, XCB_RENDER_CP_REPEAT, &repeat));
    if (error) {
        std::free(error);
        m_background = 0;
    }
}

// Zeroing the ids makes a second call harmless. The damage object is left alone, because it lasts
// as long as the window while pictures are replaced.
void X11ScreenComposer::releasePicture(Window &window)
{
    if (window.picture)
        xcb_render_free_picture(m_c, window.picture);
    if (window.pixmap)
        xcb_free_pixmap(m_c, window.pixmap);
    window.picture = 0;
    window.pixmap = 0;
}

// On failure the window is left without a picture: composeInto skips it, and the next refresh
// tries again if it is viewable. Both requests are checked, so each call waits for the server.
void X11ScreenComposer::makePicture(xcb_window_t id, Window &window)
{
    releasePicture(window);
    const auto format = m_formats.find(window.visual);
    if (format == m_formats.end())
        return;
    // The window's own pixmap, border included; a window the manager left unredirected (a full-screen
    // game, say) has none and is read where it shows, which is the same picture.
    xcb_pixmap_t pixmap = xcb_generate_id(m_c);
    xcb_generic_error_t *error = xcb_request_check(m_c, xcb_composite_name_window_pixmap_checked(m_c, id, pixmap));
    uint32_t mask = 0;
    uint32_t value = 0;
    if (error) {
        std::free(error);
        pixmap = 0;
        // Drawing from a window normally leaves out the parts its children cover, so the children
        // have to be included explicitly.
        mask = XCB_RENDER_CP_SUBWINDOW_MODE;
        value = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
    }
    window.picture = xcb_generate_id(m_c);
    error = xcb_request_check(m_c, xcb_render_create_picture_checked(m_c, window.picture, pixmap ? pixmap : id,
                                                                     format->second, mask, mask ? &value : nullptr));
    if (error) {
        std::free(error);
        window.picture = 0;
        if (pixmap)
            xcb_free_pixmap(m_c, pixmap);
        return;
    }
    window.pixmap = pixmap;
    // The size is kept with the picture so that refresh can tell when a resize has made the named
    // pixmap outdated.
    window.pictureWidth = window.width;
    window.pictureHeight = window.height;
}

bool X11ScreenComposer::isDesktop(xcb_window_t id)
{
    // The type is the client's: the top-level itself, or a window inside a manager's frame.
    std::vector<xcb_window_t> level{id};
    // Searches level by level: the window, its children, then its grandchildren. The first window
    // found with a type decides, even when the answer is no.
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
        std::vector<xcb_window_t> next;
        for (const xcb_window_t window : level) {
            X11Reply<xcb_get_property_reply_t> type(xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, window, m_typeAtom, XCB_ATOM_ATOM, 0, 32), nullptr));
            if (type && xcb_get_property_value_length(type.get()) >= 4) {
                const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(type.get()));
                const int count = xcb_get_property_value_length(type.get()) / 4;
                return std::find(atoms, atoms + count, m_desktopAtom) != atoms + count;
            }
            X11Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, window), nullptr));
            if (tree) {
                const xcb_window_t *children = xcb_query_tree_children(tree.get());
                next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.get()));
            }
        }
        level = std::move(next);
    }
    return false;
}

// Climbs until the parent is the root, since a client may sit inside a manager's frame while the
// stacking list holds only top-levels. Returns none when a window on the way is gone; the climb
// ends after eight steps.
xcb_window_t X11ScreenComposer::topLevelOf(xcb_window_t window)
{
    for (int depth = 0; depth < 8; ++depth) {
        X11Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, window), nullptr));
        if (!tree)
            return XCB_WINDOW_NONE;
        if (tree->parent == m_screen->root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
    return window;
}

// Rebuilds the window cache and the stacking order from the server's current tree. Known windows
// keep their damage object and, where still valid, their picture, so a mere move or restack
// creates nothing new.
void X11ScreenComposer::refresh()
{
    m_structureChanged = false;
    X11Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_screen->root), nullptr));
    if (!tree)
        return;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // All requests go out before the first reply is read, so the wait is about one round trip
    // rather than two for each window.
    std::vector<xcb_get_window_attributes_cookie_t> attributes(static_cast<size_t>(count));
    std::vector<xcb_get_geometry_cookie_t> geometries(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        attributes[size_t(i)] = xcb_get_window_attributes(m_c, children[i]);
        geometries[size_t(i)] = xcb_get_geometry(m_c, children[i]);
    }
    std::map<xcb_window_t, Window> kept;
    m_order.clear();
    for (int i = 0; i < count; ++i) {
        const xcb_window_t id = children[i];
        X11Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(m_c, attributes[size_t(i)], nullptr));
        X11Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(m_c, geometries[size_t(i)], nullptr));
        // A known window skipped here stays in the old map, and the loop further down releases its
        // picture.
        if (!a || !g || a->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue; // gone meanwhile, or nothing to see
        Window window;
        if (auto known = m_windows.find(id); known != m_windows.end()) {
            window = known->second;
            // Taken out of the old map so that the cleanup below doesn't free the picture this
            // window still uses.
            m_windows.erase(known);
        } else {
            window.damage = xcb_generate_id(m_c);
            // Every rectangle as it is drawn: nothing to take away, nothing lost between report and redraw.
            xcb_damage_create(m_c, window.damage, id, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        }
        const bool wasViewable = window.viewable;
        window.viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
        window.visual = a->visual;
        if (const auto format = m_formats.find(a->visual); format != m_formats.end())
            window.alpha = m_alphaFormats.count(format->second) > 0;
        window.x = g->x;
        window.y = g->y;
        window.width = g->width;
        window.height = g->height;
        window.border = g->border_width;
        // A window mapped again or resized has a new pixmap.
        if (window.viewable && (!wasViewable || !window.picture || window.pictureWidth != window.width
                                || window.pictureHeight != window.height))
            makePicture(id, window);
        // The answer is stored even when it is false, so a window is asked only once, and not at
        // all while desktop windows are kept.
        if (window.viewable && m_leaveDesktop && !window.desktop)
            window.desktop = isDesktop(id);
        kept.emplace(id, window);
        m_order.push_back(id);
    }
    // What is left went away; its damage went with it.
    for (auto &[id, window] : m_windows)
        releasePicture(window);
    m_windows = std::move(kept);
    // Worked out anew on each refresh, because reparenting can give a client a different
    // top-level.
    m_leftOut.clear();
    for (const std::uint32_t window : m_leftOutRequested)
        if (const xcb_window_t top = topLevelOf(window))
            m_leftOut.insert(top);
}

// The rectangles stay in root coordinates; the clip origin shifts them into the target. The clip
// stays on the picture until it is replaced or lifted.
void X11ScreenComposer::clipTo(const Target &target, const QRegion &region)
{
    std::vector<xcb_rectangle_t> rects;
    for (const QRect &r : region)
        rects.push_back({int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
    xcb_render_set_picture_clip_rectangles(m_c, target.picture, int16_t(-target.area.x()), int16_t(-target.area.y()),
                                           uint32_t(rects.size()), rects.data());
}

// Returns true once drawing is queued, not once it is done: nothing here flushes the connection or
// waits for the server. An index that addTarget did not return throws.
bool X11ScreenComposer::composeInto(int index)
{
    // Positions, stacking and pictures have to be current before visibility is worked out from
    // them.
    if (m_structureChanged)
        refresh();
    m_changed = false;
    Target &target = m_targets.at(size_t(index));
    const QRegion dirty = target.dirty.intersected(m_screenArea).intersected(target.area);
    target.dirty = QRegion();
    if (dirty.isEmpty())
        return false;
    // Root coordinates, less the target's corner.
    const int16_t dx = int16_t(-target.area.x());
    const int16_t dy = int16_t(-target.area.y());
    // From the top down, what each window shows: its rectangle less what opaque windows above it cover.
    struct Draw {
        const Window *window;
        QRegion visible;
    };
    std::vector<Draw> draws;
    QRegion covered;
    for (auto it = m_order.rbegin(); it != m_order.rend(); ++it) {
        const Window &w = m_windows.at(*it);
        // Skipped windows never reach `covered`, so whatever lies below a left-out window is drawn
        // in its place.
        if (!w.viewable || !w.picture || m_leftOut.count(*it) || (m_leaveDesktop && w.desktop.value_or(false)))
            continue;
        const QRect outer(w.x, w.y, w.width + 2 * w.border, w.height + 2 * w.border);
        // Say the dirty area spans x 0 to 200, with an opaque window at 0 to 100 above another at
        // 50 to 150. The upper one draws 0 to 100, the lower one only 100 to 150, and 150 to 200
        // is left for the background.
        const QRegion visible = QRegion(outer).subtracted(covered).intersected(dirty);
        if (!visible.isEmpty())
            draws.push_back({&w, visible});
        if (!w.alpha)
            covered += outer;
    }
    // This includes the ground under windows with alpha, as they are not in `covered` and need
    // something to blend over.
    const QRegion bare = dirty.subtracted(covered);
    if (!bare.isEmpty()) {
        clipTo(target, bare);
        const uint16_t width = m_screen->width_in_pixels;
        const uint16_t height = m_screen->height_in_pixels;
        if (m_background) {
            // The request spans the whole screen, but the clip limits it to the bare parts.
            // Keeping the origin at the root's corner keeps the background aligned whichever part
            // is redrawn.
            xcb_render_composite(m_c, XCB_RENDER_PICT_OP_SRC, m_background, XCB_NONE, target.picture, 0, 0, 0, 0, dx, dy,
                                 width, height);
        } else {
            const xcb_render_color_t black{0, 0, 0, 0xffff};
            const xcb_rectangle_t all{dx, dy, width, height};
            xcb_render_fill_rectangles(m_c, XCB_RENDER_PICT_OP_SRC, target.picture, black, 1, &all);
        }
    }
    // Bottom up, so a window with alpha blends over what lies below it; an opaque one is copied.
    for (auto it = draws.rbegin(); it != draws.rend(); ++it) {
        const Window &w = *it->window;
        clipTo(target, it->visible);
        // A named pixmap starts at the border's corner, a window's own picture inside the border.
        const int inset = w.pixmap ? 0 : w.border;
        const int outer = w.pixmap ? 2 * w.border : 0;
        xcb_render_composite(m_c, w.alpha ? XCB_RENDER_PICT_OP_OVER : XCB_RENDER_PICT_OP_SRC, w.picture, XCB_NONE,
                             target.picture, 0, 0, 0, 0, int16_t(w.x + inset + dx), int16_t(w.y + inset + dy),
                             uint16_t(w.width + outer), uint16_t(w.height + outer));
    }
    // Lifts the clip left by the last draw, so the target's picture isn't left limited to that
    // window's area.
    const uint32_t none = XCB_NONE;
    xcb_render_change_picture(m_c, target.picture, XCB_RENDER_CP_CLIP_MASK, &none);
    return true;
}

} // namespace corvelle
