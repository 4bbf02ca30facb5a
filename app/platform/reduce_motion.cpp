/*
 * Decides whether motion should be reduced, from the desktop's XSETTINGS property on an X session
 * and as a plain false elsewhere. A first read on a worker opens the connection, and its result
 * hands that connection to the GUI thread, which watches the socket. Events are then drained
 * there, and those that concern the settings manager start another read on a worker. Both threads
 * share one Watch through a shared pointer, which keeps the connection alive for a read still in
 * progress. The property is outside input, so the parser checks each length before using it and
 * gives up on the first mismatch.
 */
#include "app/platform/reduce_motion.h"

#include "app/platform/latest_result.h"
#include "app/platform/x11_connection.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QtEndian>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace corvelle {

ReduceMotion::ReduceMotion(QObject *parent)
    : QObject(parent)
{
}

ReduceMotion &ReduceMotion::shared()
{
    // The application object owns the instance. The guarded pointer turns null when that goes, so
    // a later application in the same process gets a new one instead of a dangling reference.
    static QPointer<ReduceMotion> instance;
    if (!instance) {
        const QByteArray display = qgetenv("DISPLAY");
        // DISPLAY alone is not enough: it can also be set in a Wayland session, where the platform
        // is not xcb and the plain base class is used.
        if (QGuiApplication::platformName() == QLatin1String("xcb") && !display.isEmpty())
            instance = new XSettingsReduceMotion(QString::fromLocal8Bit(display), qApp);
        else
            instance = new ReduceMotion(qApp);
    }
    return *instance;
}

void ReduceMotion::setReduceMotion(bool reduce)
{
    if (m_reduceMotion == reduce)
        return;
    // Stored before the signal, so a slot that reads the property sees the new value.
    m_reduceMotion = reduce;
    Q_EMIT reduceMotionChanged();
}

namespace XSettings {

namespace {

constexpr quint8 typeInteger = 0;
constexpr quint8 typeString = 1;
constexpr quint8 typeColor = 2;

// Rounds up to the next multiple of four, the alignment of names and strings in the property: 7
// gives 8, 8 stays 8, 0 stays 0.
int padded(qsizetype length)
{
    return int((length + 3) & ~qsizetype(3));
}

// Reads the property front to back; every read checks the bytes left first.
class Reader {
public:
    Reader(const QByteArray &data, bool bigEndian)
        : m_data(data)
        , m_bigEndian(bigEndian)
    {
    }
    // Compares with the bytes left rather than adding to the offset, so a large count cannot
    // overflow the sum.
    bool has(qsizetype count) const { return count >= 0 && m_data.size() - m_offset >= count; }
    // The pointer leads into the caller's array and is not a copy. A failed take leaves the offset
    // where it was.
    const uchar *take(qsizetype count)
    {
        if (!has(count))
            return nullptr;
        const auto *at = reinterpret_cast<const uchar *>(m_data.constData()) + m_offset;
        m_offset += count;
        return at;
    }
    std::optional<quint32> card32()
    {
        const uchar *at = take(4);
        if (!at)
            return std::nullopt;
        return m_bigEndian ? qFromBigEndian<quint32>(at) : qFromLittleEndian<quint32>(at);
    }
    std::optional<quint16> card16()
    {
        const uchar *at = take(2);
        if (!at)
            return std::nullopt;
        return m_bigEndian ? qFromBigEndian<quint16>(at) : qFromLittleEndian<quint16>(at);
    }

private:
    // A reference, so the array must outlive the reader.
    const QByteArray &m_data;
    bool m_bigEndian;
    qsizetype m_offset = 0;
};

} // namespace

std::optional<QHash<QByteArray, QVariant>> parse(const QByteArray &property)
{
    // The fixed header: byte order, three unused bytes, serial and number of settings, 1 + 3 + 4 +
    // 4 = 12.
    if (property.size() < 12)
        return std::nullopt;
    // 0 means little-endian and 1 big-endian; this single byte can be read before the order is
    // known.
    const quint8 order = quint8(property[0]);
    if (order > 1)
        return std::nullopt;
    Reader reader(property, order == 1);
    reader.take(4);
    if (!reader.card32()) // serial
        return std::nullopt;
    const std::optional<quint32> count = reader.card32();
    if (!count)
        return std::nullopt;
    QHash<QByteArray, QVariant> settings;
    // The count is not checked up front. Each setting must consume bytes, so an inflated count
    // ends at the first read past the end.
    for (quint32 i = 0; i < *count; ++i) {
        const uchar *head = reader.take(2);
        const std::optional<quint16> nameLength = reader.card16();
        if (!head || !nameLength)
            return std::nullopt;
        const quint8 type = head[0];
        // The padding is consumed with the name but kept out of the key: "Xft/DPI" takes 8 bytes
        // and yields a key of 7.
        const uchar *name = reader.take(padded(*nameLength));
        if (!name || !reader.card32()) // last-change serial
            return std::nullopt;
        const QByteArray key(reinterpret_cast<const char *>(name), *nameLength);
        if (type == typeInteger) {
            const std::optional<quint32> value = reader.card32();
            if (!value)
                return std::nullopt;
            settings.insert(key, int(qint32(*value)));
        } else if (type == typeString) {
            const std::optional<quint32> length = reader.card32();
            // Has to come before padded(), which narrows to int. A length of 4294967295 would
            // round up to 4294967296 and become 0, so take() would succeed and the copy below
            // would run far past the data.
            if (!length || *length > quint32(property.size()))
                return std::nullopt;
            const uchar *text = reader.take(padded(qsizetype(*length)));
            if (!text)
                return std::nullopt;
            settings.insert(key, QByteArray(reinterpret_cast<const char *>(text), qsizetype(*length)));
        } else if (type == typeColor) {
            // Stored red, blue, green, alpha.
            const auto red = reader.card16(), blue = reader.card16(), green = reader.card16(),
                       alpha = reader.card16();
            // Checking the last of the four is enough: a read that fails does not advance, so the
            // equally long reads after it fail too.
            if (!alpha)
                return std::nullopt;
            settings.insert(key, QVariantList { *red, *green, *blue, *alpha });
        } else {
            // The size of an unknown type's value is unknown, so the next setting cannot be found.
            return std::nullopt;
        }
    }
    return settings;
}

bool reduceMotion(const std::optional<QHash<QByteArray, QVariant>> &settings)
{
    if (!settings)
        return false;
    const QVariant value = settings->value(QByteArrayLiteral("Gtk/EnableAnimations"));
    // The type test matters because a missing key gives an invalid variant, whose toInt() is also
    // 0 and would switch reduced motion on.
    return value.metaType().id() == QMetaType::Int && value.toInt() == 0;
}

// Writes the layout that parse() reads. Values other than byte arrays go out as integers, so
// colours do not survive a round trip, and the hash decides the order of the settings.
QByteArray encode(const QHash<QByteArray, QVariant> &settings, bool bigEndian, quint32 serial)
{
    QByteArray out;
    const auto card32 = [&](quint32 value) {
        uchar bytes[4];
        if (bigEndian)
            qToBigEndian(value, bytes);
        else
            qToLittleEndian(value, bytes);
        out.append(reinterpret_cast<const char *>(bytes), 4);
    };
    const auto card16 = [&](quint16 value) {
        uchar bytes[2];
        if (bigEndian)
            qToBigEndian(value, bytes);
        else
            qToLittleEndian(value, bytes);
        out.append(reinterpret_cast<const char *>(bytes), 2);
    };
    // Adds only the missing zero bytes, from none to three: one after a text of 7.
    const auto pad = [&](qsizetype length) { out.append(padded(length) - length, '\0'); };
    out.append(char(bigEndian ? 1 : 0));
    out.append(3, '\0');
    card32(serial);
    card32(quint32(settings.size()));
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) {
        const bool isText = it.value().metaType().id() == QMetaType::QByteArray;
        out.append(char(isText ? typeString : typeInteger));
        out.append('\0');
        card16(quint16(it.key().size()));
        out.append(it.key());
        pad(it.key().size());
        card32(serial);
        if (isText) {
            const QByteArray text = it.value().toByteArray();
            card32(quint32(text.size()));
            out.append(text);
            pad(text.size());
        } else {
            card32(quint32(qint32(it.value().toInt())));
        }
    }
    return out;
}

} // namespace XSettings

namespace {

// Largest property read, in 32-bit units: a settings list is a few kilobytes.
constexpr uint32_t largestProperty = 256 * 1024 / 4;

} // namespace

// Set up on the worker before anyone else holds it. Afterwards the atoms stay fixed and only owner
// changes, which is why that field alone is atomic.
struct XSettingsReduceMotion::Watch {
    explicit Watch(const QString &display)
        : connection(display)
    {
    }

    // Atoms of the default screen's manager, and the root's structure events, which carry the
    // MANAGER message of a manager that starts.
    bool setUp()
    {
        if (!connection.isValid())
            return false;
        xcb_connection_t *c = connection.get();
        // Screen 0 gives "_XSETTINGS_S0".
        const QByteArray selectionName
            = QByteArrayLiteral("_XSETTINGS_S") + QByteArray::number(connection.screenNumber());
        selection = internAtom(c, selectionName.constData());
        settings = internAtom(c, "_XSETTINGS_SETTINGS");
        manager = internAtom(c, "MANAGER");
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, connection.root(), XCB_CW_EVENT_MASK, &mask);
        // The mask request has no reply to wait for, so without a flush it could sit in the output
        // buffer.
        xcb_flush(c);
        return selection != XCB_ATOM_NONE && settings != XCB_ATOM_NONE;
    }

    // Finds the manager, asks for its changes and reads the setting. Blocking: worker thread.
    bool read()
    {
        xcb_connection_t *c = connection.get();
        xcb_get_selection_owner_reply_t *ownerReply
            = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
        const xcb_window_t window = ownerReply ? ownerReply->owner : xcb_window_t(XCB_WINDOW_NONE);
        std::free(ownerReply);
        // Stored before events are requested from the window, so drain() can recognise the first
        // of them. Without a manager it becomes 0 and the answer is false.
        owner = window;
        if (window == XCB_WINDOW_NONE)
            return false;
        // Selected before the read, so no change can fall between the two. The event mask is this
        // client's own; the manager's masks are untouched.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
        xcb_get_property_reply_t *reply = xcb_get_property_reply(c,
            xcb_get_property(c, 0, window, settings, XCB_GET_PROPERTY_TYPE_ANY, 0, largestProperty), nullptr);
        // A window destroyed since the owner query gives no reply, which counts as no settings.
        if (!reply)
            return false;
        QByteArray data;
        // Bytes left over mean the property exceeds the limit. The data then stays empty, fails
        // the parser's minimum size and reads as false rather than being parsed cut short.
        if (reply->format == 8 && reply->bytes_after == 0)
            data = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                xcb_get_property_value_length(reply));
        std::free(reply);
        return XSettings::reduceMotion(XSettings::parse(data));
    }

    X11Connection connection;
    xcb_atom_t selection = XCB_ATOM_NONE;
    xcb_atom_t settings = XCB_ATOM_NONE;
    xcb_atom_t manager = XCB_ATOM_NONE;
    // The manager's window as last read, 0 without one: written by the reads, read by the drain.
    std::atomic<xcb_window_t> owner { 0 };
};

struct XSettingsReduceMotion::Reading {
    LatestResult latest;
};

XSettingsReduceMotion::XSettingsReduceMotion(const QString &xDisplay, QObject *parent)
    : ReduceMotion(parent)
    , m_reading(std::make_shared<Reading>())
{
    // An empty watch tells the GUI thread that the display could not be used.
    struct First {
        std::shared_ptr<Watch> watch;
        bool reduce = false;
    };
    m_reading->latest.run(
        this,
        [xDisplay]() -> First {
            auto watch = std::make_shared<Watch>(xDisplay);
            if (!watch->setUp())
                return {};
            // Read in a statement of its own, because the return below moves the pointer away.
            const bool reduce = watch->read();
            return { std::move(watch), reduce };
        },
        [this](First first) {
            if (first.watch)
                install(std::move(first.watch));
            setReduceMotion(first.reduce);
            Q_EMIT refreshed();
        });
}

XSettingsReduceMotion::~XSettingsReduceMotion()
{
    // First, because the result callbacks capture this. The notifier is deleted by hand since as a
    // child it would only go in the QObject base, after m_watch has been released.
    m_reading->latest.cancel();
    // The notifier goes before the connection that owns its socket.
    delete m_notifier;
}

void XSettingsReduceMotion::install(std::shared_ptr<Watch> watch)
{
    m_watch = std::move(watch);
    m_notifier = new QSocketNotifier(
        xcb_get_file_descriptor(m_watch->connection.get()), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &XSettingsReduceMotion::drain);
    // While waiting for replies, the first read may have moved events from the socket into xcb's
    // own queue. The notifier would not fire for those, so they are fetched here.
    drain();
}

void XSettingsReduceMotion::reread()
{
    // The worker captures this copy and not the object, so the connection outlives a reset of
    // m_watch or the object's destruction while the read runs.
    std::shared_ptr<Watch> watch = m_watch;
    m_reading->latest.run(
        this, [watch] { return watch->read(); },
        [this](bool reduce) {
            setReduceMotion(reduce);
            Q_EMIT refreshed();
        });
}

void XSettingsReduceMotion::drain()
{
    // An activation can still arrive after a lost connection has cleared the watch.
    if (!m_watch)
        return;
    xcb_connection_t *c = m_watch->connection.get();
    bool changed = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
        // The top bit marks events sent by another client, as the MANAGER message is: 161 & 0x7f
        // gives 33, a client message. An error has type 0, matches no branch and is just freed.
        const int type = event->response_type & 0x7f;
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto *property = reinterpret_cast<xcb_property_notify_event_t *>(event);
            // Both must match, since the window may have other properties and an earlier manager's
            // window may still send changes.
            changed = changed || (property->atom == m_watch->settings && property->window == m_watch->owner);
        } else if (type == XCB_CLIENT_MESSAGE) {
            const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
            // The second data word names the selection taken, so managers of other selections or
            // screens are ignored.
            changed = changed
                || (message->type == m_watch->manager && message->format == 32
                    && message->data.data32[1] == m_watch->selection);
        } else if (type == XCB_DESTROY_NOTIFY) {
            const auto *destroyed = reinterpret_cast<xcb_destroy_notify_event_t *>(event);
            // The reread then finds either a successor or no owner, which makes the value false.
            changed = changed || destroyed->window == m_watch->owner;
        }
        std::free(event);
    }
    // Checked after the loop because polling returns null both for an empty queue and for a broken
    // connection.
    if (m_watch->connection.hasError()) {
        // The server went away: nothing more to follow.
        m_notifier->setEnabled(false);
        // Deleted later because this function may be running inside the notifier's own signal. It
        // is disabled first, so it no longer watches the socket when the connection is released.
        m_notifier->deleteLater();
        m_notifier = nullptr;
        m_watch.reset();
        return;
    }
    // One read covers the whole batch, however many events asked for it.
    if (changed)
        reread();
}

} // namespace corvelle
