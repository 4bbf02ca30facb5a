// The V4L2 back-end of CameraList: capture nodes under the device folder, named by their by-id
// links, re-listed when udev reports a "video4linux" change.
#include "app/platform/camera_list.h"

#include "app/platform/latest_result.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <libudev.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace corvelle {

namespace {

// Repeats the call while a signal interrupts it, so that a stray signal does not make a camera
// vanish from the list.
int retryIoctl(int fd, unsigned long request, void *argument)
{
    int result;
    do {
        result = ::ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

// The camera of one node, or none when it does not capture video (metadata nodes, encoders,
// outputs) or cannot be opened.
std::optional<CameraInfo> probeNode(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    v4l2_capability capability {};
    std::optional<CameraInfo> camera;
    if (retryIoctl(fd, VIDIOC_QUERYCAP, &capability) == 0) {
        // capabilities describes the whole device and device_caps just this node. Without the
        // distinction, a metadata node could pass for a camera because its sibling captures video.
        const quint32 caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps
                                                                              : capability.capabilities;
        if (caps & V4L2_CAP_VIDEO_CAPTURE) {
            CameraInfo c;
            c.path = path;
            c.id = path;
            const char *card = reinterpret_cast<const char *>(capability.card);
            // The card name is a fixed-size array, so the length is bounded by the array instead
            // of relying on a terminator.
            c.name = QString::fromUtf8(card, qsizetype(strnlen(card, sizeof capability.card))).trimmed();
            if (c.name.isEmpty())
                c.name = QFileInfo(path).fileName();
            v4l2_format format {};
            format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            // A size of zero or above 16384 on either side is not believed, and the camera is then
            // listed with the default size.
            if (retryIoctl(fd, VIDIOC_G_FMT, &format) == 0 && format.fmt.pix.width > 0
                && format.fmt.pix.height > 0 && format.fmt.pix.width <= 16384
                && format.fmt.pix.height <= 16384)
                c.size = QSize(int(format.fmt.pix.width), int(format.fmt.pix.height));
            v4l2_streamparm parameters {};
            parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            // The driver gives the time per frame, so the rate is its inverse: 1001/30000 becomes
            // about 29.97. The numerator check prevents a division by zero.
            if (retryIoctl(fd, VIDIOC_G_PARM, &parameters) == 0
                && (parameters.parm.capture.capability & V4L2_CAP_TIMEPERFRAME)
                && parameters.parm.capture.timeperframe.numerator > 0)
                c.framesPerSecond = double(parameters.parm.capture.timeperframe.denominator)
                    / parameters.parm.capture.timeperframe.numerator;
            camera = c;
        }
    }
    ::close(fd);
    return camera;
}

} // namespace

// Works from its argument, the file system and the environment, and touches no member, so
// refresh() can pass it on as a job. Each node is opened in turn, and those that fail the probe
// are left out.
QList<CameraInfo> CameraList::query(const QString &deviceFolder)
{
    const QDir folder(deviceFolder);
    static const QRegularExpression nodeName(QStringLiteral("^video(\\d+)$"));
    QList<std::pair<int, QString>> nodes;
    // Device nodes are not regular files, so QDir::System is needed to list them. The stricter
    // pattern below drops names such as "video-old" that the wildcard lets through.
    for (const QString &name : folder.entryList({ QStringLiteral("video*") }, QDir::System | QDir::Files)) {
        const QRegularExpressionMatch match = nodeName.match(name);
        if (match.hasMatch())
            nodes.append({ match.captured(1).toInt(), folder.filePath(name) });
    }
    // Sorts by the parsed number, so video2 comes before video10, which an order by name would
    // reverse.
    std::sort(nodes.begin(), nodes.end());

    // by-id links survive replugging into another port, unlike the node numbers.
    const QDir byID(folder.filePath(QStringLiteral("v4l/by-id")));
    // Each link is stored with its resolved target, so that it can be matched to a node by
    // canonical path.
    QList<std::pair<QString, QString>> links; // target, link
    for (const QFileInfo &link :
        byID.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        if (link.isSymLink())
            links.append({ QFileInfo(link.symLinkTarget()).canonicalFilePath(), link.filePath() });

    QList<CameraInfo> cameras;
    for (const auto &[number, path] : nodes) {
        std::optional<CameraInfo> camera = probeNode(path);
        if (!camera)
            continue;
        const QString canonical = QFileInfo(path).canonicalFilePath();
        for (const auto &[target, link] : links)
            if (target == canonical) {
                // The first link in name order wins when several lead to one node. A node without
                // a link keeps its path as its id.
                camera->id = link;
                break;
            }
        cameras.append(*camera);
    }
    // Appended last, so the test camera never comes ahead of a real one in the list.
    if (std::optional<CameraInfo> synthetic
        = syntheticCamera(QString::fromLatin1(qgetenv("CORVELLE_SYNTHETIC_CAMERA"))))
        cameras.append(*synthetic);
    return cameras;
}

// Holds what following the devices needs. The udev pointers and the notifier stay null when udev
// is unavailable, and the destructor allows for each being missing.
struct CameraList::Backend {
    QString deviceFolder;
    LatestResult latest;
    udev *context = nullptr;
    udev_monitor *monitor = nullptr;
    QSocketNotifier *notifier = nullptr;
    QTimer coalesce;

    ~Backend()
    {
        // The notifier goes before the monitor that owns its socket.
        delete notifier;
        if (monitor)
            udev_monitor_unref(monitor);
        if (context)
            udev_unref(context);
    }
};

CameraList::CameraList(const QString &deviceFolder, QObject *parent)
    : QObject(parent)
    , m_backend(std::make_unique<Backend>())
{
    m_backend->deviceFolder = deviceFolder;
    m_backend->coalesce.setSingleShot(true);
    // Each event restarts the timer, so events at 0, 30 and 60 ms lead to one refresh at about 160
    // ms. Plugging in one camera can announce several nodes.
    m_backend->coalesce.setInterval(100);
    connect(&m_backend->coalesce, &QTimer::timeout, this, &CameraList::refresh);
    // Without udev (a container) the list is still made, only not followed.
    m_backend->context = udev_new();
    if (m_backend->context)
        m_backend->monitor = udev_monitor_new_from_netlink(m_backend->context, "udev");
    // The filter is set before receiving is enabled, so events of other subsystems do not queue up
    // first.
    if (m_backend->monitor
        && udev_monitor_filter_add_match_subsystem_devtype(m_backend->monitor, "video4linux", nullptr) >= 0
        && udev_monitor_enable_receiving(m_backend->monitor) >= 0) {
        m_backend->notifier
            = new QSocketNotifier(udev_monitor_get_fd(m_backend->monitor), QSocketNotifier::Read);
        connect(m_backend->notifier, &QSocketNotifier::activated, this, [this] {
            // Takes every waiting event off the socket, or the notifier would fire again at once.
            // The devices themselves are discarded, since the refresh lists everything afresh.
            while (udev_device *device = udev_monitor_receive_device(m_backend->monitor))
                udev_device_unref(device);
            m_backend->coalesce.start();
        });
    }
    // Makes the first list; later ones follow from events or further calls.
    refresh();
}

// Leaves the backend null, so refresh() only emits its signal and no device is looked at.
CameraList::CameraList(NoBackend, QObject *parent)
    : QObject(parent)
{
}

// Defined here, where Backend is complete, as the unique_ptr needs that to delete it.
CameraList::~CameraList() = default;

void CameraList::refresh()
{
    if (!m_backend) {
        Q_EMIT refreshed();
        return;
    }
    // The folder is copied into the job, so the query does not reach into this object; only the
    // second function, which publishes the result, uses it.
    m_backend->latest.run(
        this, [folder = m_backend->deviceFolder] { return query(folder); },
        [this](QList<CameraInfo> cameras) { publish(cameras); });
}

} // namespace corvelle
