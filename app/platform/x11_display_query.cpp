#include "app/platform/x11_display_query.h"

#include "app/platform/x11_connection.h"

#include <xcb/randr.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace corvelle::X11DisplayQuery {

QString edidMonitorName(const QByteArray &edid)
{
    // VESA E-EDID 1.4: four 18-byte display descriptors from byte 54; a monitor name descriptor starts
    // 00 00 00 FC 00 and holds up to 13 characters ended by a line feed.
    if (edid.size() < 128)
        return {};
    for (int offset = 54; offset <= 108; offset += 18) {
        const auto *d = reinterpret_cast<const unsigned char *>(edid.constData()) + offset;
        if (d[0] != 0 || d[1] != 0 || d[2] != 0 || d[3] != 0xFC)
            continue;
        QByteArray name;
        for (int i = 5; i < 18 && d[i] != 0x0A && d[i] != 0; ++i)
            name.append(d[i] >= 0x20 && d[i] < 0x7F ? char(d[i]) : ' ');
        return QString::fromLatin1(name).trimmed();
    }
    return {};
}

QList<DisplayInfo> list(const X11Connection &connection)
{
    if (!connection.isValid())
        return {};
    xcb_connection_t *c = connection.get();
    const xcb_window_t root = connection.root();

    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_randr_id);
    bool monitorsAvailable = false;
    const char edidName[] = "EDID";
    const xcb_intern_atom_cookie_t edidCookie
        = xcb_intern_atom(c, 1, uint16_t(std::strlen(edidName)), edidName);
    if (extension && extension->present) {
        X11Reply<xcb_randr_query_version_reply_t> version(
            xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
        monitorsAvailable = version
            && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 5));
    }
    X11Reply<xcb_intern_atom_reply_t> edidAtom(xcb_intern_atom_reply(c, edidCookie, nullptr));

    if (!monitorsAvailable) {
        const xcb_screen_t *screen = connection.screen();
        return { DisplayInfo { root, QStringLiteral("Display"),
            QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels), true } };
    }

    X11Reply<xcb_randr_get_monitors_reply_t> monitors(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
    if (!monitors)
        return {};

    struct Pending {
        xcb_randr_monitor_info_t *monitor;
        xcb_randr_output_t output = XCB_NONE;
        xcb_get_atom_name_cookie_t name;
        xcb_randr_get_output_info_cookie_t outputInfo {};
        xcb_randr_get_output_property_cookie_t edid {};
    };
    std::vector<Pending> pending;
    // Every request first, then the replies.
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
         xcb_randr_monitor_info_next(&it)) {
        Pending p { it.data };
        p.name = xcb_get_atom_name(c, it.data->name);
        if (xcb_randr_monitor_info_outputs_length(it.data) > 0) {
            p.output = xcb_randr_monitor_info_outputs(it.data)[0];
            p.outputInfo = xcb_randr_get_output_info(c, p.output, XCB_CURRENT_TIME);
            if (edidAtom && edidAtom->atom != XCB_ATOM_NONE)
                p.edid
                    = xcb_randr_get_output_property(c, p.output, edidAtom->atom, XCB_ATOM_ANY, 0, 64, 0, 0);
        }
        pending.push_back(p);
    }

    QList<DisplayInfo> displays;
    for (const Pending &p : pending) {
        X11Reply<xcb_get_atom_name_reply_t> nameReply(xcb_get_atom_name_reply(c, p.name, nullptr));
        const QString monitorName = nameReply ? QString::fromUtf8(xcb_get_atom_name_name(nameReply.get()),
                                        xcb_get_atom_name_name_length(nameReply.get()))
                                              : QString();
        QString outputName;
        QString edidMonitor;
        if (p.output != XCB_NONE) {
            X11Reply<xcb_randr_get_output_info_reply_t> info(
                xcb_randr_get_output_info_reply(c, p.outputInfo, nullptr));
            if (info)
                outputName = QString::fromUtf8(
                    reinterpret_cast<const char *>(xcb_randr_get_output_info_name(info.get())),
                    xcb_randr_get_output_info_name_length(info.get()));
            if (edidAtom && edidAtom->atom != XCB_ATOM_NONE) {
                X11Reply<xcb_randr_get_output_property_reply_t> edid(
                    xcb_randr_get_output_property_reply(c, p.edid, nullptr));
                if (edid && edid->format == 8)
                    edidMonitor = edidMonitorName(QByteArray(
                        reinterpret_cast<const char *>(xcb_randr_get_output_property_data(edid.get())),
                        xcb_randr_get_output_property_data_length(edid.get())));
            }
        }
        DisplayInfo display;
        display.id = p.output != XCB_NONE ? p.output : p.monitor->name;
        display.name = !edidMonitor.isEmpty() ? edidMonitor
            : !outputName.isEmpty()           ? outputName
                                              : monitorName;
        display.geometry = QRect(p.monitor->x, p.monitor->y, p.monitor->width, p.monitor->height);
        display.primary = p.monitor->primary != 0;
        displays.append(display);
    }
    return displays;
}

} // namespace corvelle::X11DisplayQuery
