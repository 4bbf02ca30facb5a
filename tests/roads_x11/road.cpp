/*
 * Runs the real program in a private home and reads back what it shows and writes. A Road owns the
 * temporary folders, the PulseAudio server, the moving window and the process; start() hands their
 * paths to the program through its environment. Input goes out through xdotool, while window
 * places and states come fresh from xwininfo or xdotool on each call. Waiting goes through poll(),
 * which keeps this process's event loop turning. The free functions at the end turn pictures and
 * media files into numbers that a test can compare.
 */
#include "road.h"

#include "support/wait_until.h"
#include "support/x11_driving.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QPainter>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScreen>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace corvelle::test {

namespace {

// Blocks for up to 20 s without turning the event loop, so the moving window stands still
// meanwhile. The output comes back whatever the outcome; a caller that must tell failure from
// empty output passes `status`, which is -1 for a tool that did not start, hung or crashed.
QString run(const QString &program, const QStringList &arguments, int *status = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForFinished(20000);
    if (!finished)
        process.kill();
    if (status)
        *status = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// True says that xdotool exited with 0, not that the program has reacted. Callers poll the screen
// or the files for the effect.
bool drive(const QStringList &arguments)
{
    return xdotool(arguments) == 0;
}

// A file that is missing, half written or not a JSON object reads as an empty object, so a polling
// caller simply tries again on its next pass.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Sums the three channel differences, from 0 to 765. (10, 20, 30) against (30, 20, 70) gives 20 +
// 0 + 40 = 60, which changed() still counts as the same.
int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

} // namespace

MovingWindow::MovingWindow()
{
    // The window must not take the focus, since key() and type() send their keys to whatever
    // window has it.
    setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnBottomHint);
    // The lower right corner, clear of the program's main window, control bar and camera bubble.
    setGeometry(1720, 1130, 200, 70);
    // update() asks for a repaint that happens when the event loop turns, so a blocking call
    // delays it.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        ++m_frame;
        update();
    });
    m_timer.start(33);
}

void MovingWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(0, 0), size()), QColor(30, 60, 90));
    // The bar moves 6 pixels a frame and wraps at the window's width: at 200 wide, frame 33 draws
    // it at 198 and frame 34 at 4.
    painter.fillRect(QRect((m_frame * 6) % width(), 0, 24, height()), QColor(240, 200, 40));
}

// Failures are not reported here; a test asks isValid() before it starts the program.
Road::Road(const QString &name, Account account)
    : m_name(name)
    , m_account(account)
    , m_home(QDir::tempPath() + QStringLiteral("/corvelle-road-XXXXXX"))
    , m_working(QDir::tempPath() + QStringLiteral("/corvelle-road-cwd-XXXXXX"))
    , m_pulse(std::make_unique<PulseServer>())
{
    if (!m_home.isValid())
        return;
    m_mover = std::make_unique<MovingWindow>();
    m_mover->show();
}

// The program has to be gone before the members are destroyed, because its sound server and its
// home folder go with them.
Road::~Road()
{
    if (running()) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

bool Road::isValid() const
{
    return m_home.isValid() && m_working.isValid() && m_pulse->isRunning() && !qEnvironmentVariableIsEmpty("DISPLAY");
}

QString Road::library() const
{
    return m_home.filePath(QStringLiteral("Videos/Wendlow"));
}

// Refuses while a program still runs. A later call makes a new process over the same home, which
// is how the tests check what outlives a quit. True means the process was launched; its window may
// still be to come.
bool Road::start(const QStringList &arguments)
{
    if (running())
        return false;
    QProcessEnvironment environment = privateProgramEnvironment(m_home.path());
    environment.insert(QStringLiteral("PULSE_SERVER"), m_pulse->server());
    environment.insert(QStringLiteral("CORVELLE_SYNTHETIC_CAMERA"), QStringLiteral("1280x720@30"));
    m_process = std::make_unique<QProcess>();
    // Without XDG_DATA_HOME the data folder falls back to ~/.local/share in the private home. The
    // change has to be made before the environment is handed to the process below.
    if (m_account == Account::fresh) {
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        QDir(m_home.filePath(QStringLiteral("xdg_data_home"))).removeRecursively();
        m_process->setWorkingDirectory(m_working.path());
    }
    m_process->setProcessEnvironment(environment);
    // Standard output and error arrive as one stream, so log() sees both in a single read.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start(QStringLiteral(CORVELLE_BINARY_DIR "/bin/corvelle"), arguments);
    return m_process->waitForStarted(10000);
}

bool Road::running() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

// 0 before the first start, and QProcess also reports 0 once the process has ended.
qint64 Road::pid() const
{
    return m_process ? m_process->processId() : 0;
}

// QProcess notices the exit while the event loop turns, so this polls instead of sleeping.
bool Road::waitForExit(int timeoutMs)
{
    return poll([this] { return !running(); }, timeoutMs);
}

int Road::exitCode() const
{
    if (!m_process || running() || m_process->exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process->exitCode();
}

// Sends the signal and returns at once; waitForExit() tells whether the program obeyed.
void Road::terminate()
{
    if (running())
        ::kill(pid_t(m_process->processId()), SIGTERM);
}

// Moves the output that has arrived since the last call into m_log, so repeated calls return the
// collected text and not just the news.
QString Road::log()
{
    if (m_process)
        m_log += m_process->readAll();
    return QString::fromUtf8(m_log);
}

QList<quint64> Road::windows(const QString &title)
{
    QList<quint64> found;
    if (!running())
        return found;
    QString out;
    // `--all` makes xdotool require both the process and the title to match. The exit status is
    // ignored: no output lines means no windows.
    xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
             QString::number(pid()), QStringLiteral("--name"), title},
            &out);
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        found.append(line.trimmed().toULongLong());
    return found;
}

// Keeps the largest match of a pass: 1680x1020 (1713600 pixels) wins over 200x100 (20000). A
// window that has gone has an empty rectangle, and its area of 0 cannot win. The wait also stops
// when the program ends, so a crash gives 0 without using up the timeout.
quint64 Road::waitForWindow(const QString &title, int timeoutMs)
{
    quint64 best = 0;
    poll([&] {
        qint64 area = 0;
        for (quint64 id : windows(title)) {
            const QRect rect = geometry(id);
            if (isViewable(id) && qint64(rect.width()) * rect.height() > area) {
                area = qint64(rect.width()) * rect.height();
                best = id;
            }
        }
        return best != 0 || !running();
    }, timeoutMs);
    return best;
}

QRect Road::geometry(quint64 window)
{
    const QString out = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    // Reads one "name: number" line of the report, for example "Width: 1680". The minus sign is
    // allowed because a window may start off screen; a missing field reads as -1, which for the
    // width ends in an empty rectangle.
    const auto field = [&](const char *name) {
        const QRegularExpression pattern(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(name)));
        const QRegularExpressionMatch match = pattern.match(out);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    const int width = field("Width");
    if (width <= 0)
        return {};
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), width, field("Height"));
}

QHash<quint64, QRect> Road::geometries()
{
    // "  0x2000007 "Wendlow": ("corvelle" "corvelle")  1680x1020+0+0  +120+90": size, then the place
    // in its parent, then on the screen.
    static const QRegularExpression line(
        QStringLiteral("^\\s*0x([0-9a-fA-F]+) .*\\s(\\d+)x(\\d+)[+-]-?\\d+[+-]-?\\d+\\s+([+-]-?\\d+)([+-]-?\\d+)\\s*$"));
    QHash<quint64, QRect> found;
    const QString out = run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    for (const QString &text : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Lines of the tree that describe no window, such as its headings, do not match and are
        // skipped.
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            continue;
        // Drops one leading plus: "+120" becomes 120, and "+-10" becomes -10.
        const auto coordinate = [](QString value) { return (value.startsWith(QLatin1Char('+')) ? value.mid(1) : value).toInt(); };
        // The tree prints ids in hexadecimal and xdotool in decimal; as numbers they can be
        // compared. The sample line above gives key 33554439 with QRect(120, 90, 1680, 1020).
        found.insert(match.captured(1).toULongLong(nullptr, 16),
            QRect(coordinate(match.captured(4)), coordinate(match.captured(5)), match.captured(2).toInt(), match.captured(3).toInt()));
    }
    return found;
}

bool Road::isViewable(quint64 window)
{
    return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)})
        .contains(QStringLiteral("IsViewable"));
}

// Keys go to the focused window, so a test calls this before key() or type() when another window
// may have the focus. The second stage waits up to 5 s for the X server to name this window as the
// active one.
bool Road::activate(quint64 window)
{
    if (!drive({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}))
        return false;
    return poll([&] {
        QString active;
        return xdotool({QStringLiteral("getactivewindow")}, &active) == 0 && active.trimmed().toULongLong() == window;
    }, 5000);
}

bool Road::click(quint64 window, QPoint point, int count)
{
    // Relative to the window: its own idea of its place stays right under a framing window manager.
    return drive({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window), QStringLiteral("--sync"),
                    QString::number(point.x()), QString::number(point.y()), QStringLiteral("click"),
                    QStringLiteral("--repeat"), QString::number(count), QStringLiteral("--delay"), QStringLiteral("80"),
                    QStringLiteral("1")});
}

// One xdotool process carries the whole gesture, so press, moves and release keep their order and
// their waits.
bool Road::drag(quint64 window, QPoint from, QPoint to)
{
    const QString id = QString::number(window);
    QStringList arguments = {QStringLiteral("mousemove"), QStringLiteral("--window"), id, QStringLiteral("--sync"),
                             QString::number(from.x()), QString::number(from.y()), QStringLiteral("mousedown"),
                             QStringLiteral("1")};
    // From (400, 300) to (1040, 660) each step is (80, 45): the first lands on (480, 345), and the
    // eighth exactly on `to`.
    for (int i = 1; i <= 8; ++i) {
        const QPoint at = from + (to - from) * i / 8;
        arguments << QStringLiteral("sleep") << QStringLiteral("0.03") << QStringLiteral("mousemove")
                  << QStringLiteral("--window") << id << QString::number(at.x()) << QString::number(at.y());
    }
    arguments << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mouseup") << QStringLiteral("1");
    return drive(arguments);
}

bool Road::key(const QString &keys)
{
    return drive({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

bool Road::type(const QString &text)
{
    return drive({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
}

// The window manager has the last word on the place, so callers read geometry() afterwards.
bool Road::moveWindow(quint64 window, QPoint topLeft)
{
    return drive({QStringLiteral("windowmove"), QStringLiteral("--sync"), QString::number(window),
                    QString::number(topLeft.x()), QString::number(topLeft.y())});
}

QImage Road::screen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// Cut out of the whole screen, so whatever lies over the window, such as a sheet or a menu, is in
// the picture too. Empty when the window has no geometry.
QImage Road::picture(quint64 window)
{
    const QRect rect = geometry(window);
    return rect.isEmpty() ? QImage() : screen().copy(rect);
}

// Empty for no project and for more than one, since a road could not tell which one it means.
QString Road::bundle()
{
    const QStringList bundles =
        QDir(library()).entryList({QStringLiteral("*.corvelle")}, QDir::Dirs | QDir::NoDotAndDotDot);
    return bundles.size() == 1 ? QDir(library()).filePath(bundles.first()) : QString();
}

// Read from disk on each call, so a poll sees the program's latest write.
QJsonObject Road::project()
{
    const QString path = bundle();
    return path.isEmpty() ? QJsonObject() : readJson(path + QStringLiteral("/project.json"));
}

QJsonObject Road::settings()
{
    return readJson(m_home.filePath(QStringLiteral("xdg_config_home/Wendlow/Wendlow.json")));
}

void Road::step(const QString &name)
{
    m_step = name;
    std::fprintf(stderr, "[road %s] %s\n", qPrintable(m_name), qPrintable(name));
}

// Saves a picture and raises the counter, so each call leaves a file of its own: callouts-1.png,
// then callouts-2.png. GoogleTest evaluates what is streamed into an assertion just when the check
// fails, so a passing check costs no picture.
std::string Road::failure(const QString &seen)
{
    const QString folder = QStringLiteral(CORVELLE_BINARY_DIR "/artifacts/roads");
    QDir().mkpath(folder);
    const QString path = QStringLiteral("%1/%2-%3.png").arg(folder, m_name).arg(++m_failures);
    const bool saved = screen().save(path);
    QString text = QStringLiteral("step “%1”: saw %2; the screen's picture %3 %4")
                       .arg(m_step, seen, saved ? QStringLiteral("is in") : QStringLiteral("could not be saved to"), path);
    const QString tail = log().right(3000);
    if (!tail.isEmpty())
        text += QStringLiteral("\nthe program's last output:\n") + tail;
    return text.toStdString();
}

bool poll(const std::function<bool()> &done, int timeoutMs)
{
    return waitUntil([&] { return done(); }, timeoutMs);
}

void pause(int ms)
{
    waitUntil([] { return false; }, ms);
}

// The area is clipped to the picture. When nothing is left the result is -1, below any real
// brightness.
double brightness(const QImage &image, QRect area)
{
    area = area.intersected(image.rect());
    if (area.isEmpty())
        return -1;
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += qGray(image.pixel(x, y));
    return sum / (double(area.width()) * area.height());
}

// Pictures of different sizes count as wholly changed, and an area outside both as unchanged. 4
// differing pixels in an area of 200 give 0.02.
double changed(const QImage &a, const QImage &b, QRect area)
{
    if (a.size() != b.size())
        return 1;
    area = area.intersected(a.rect());
    if (area.isEmpty())
        return 0;
    qint64 differing = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            differing += distance(a.pixel(x, y), b.pixel(x, y)) > 60;
    return double(differing) / (double(area.width()) * area.height());
}

// A column counts as soon as one pixel is brighter than 140, and gaps between letters count too:
// bright columns from 30 to 150 give 121. No bright pixel gives 0.
int inkWidth(const QImage &image, QRect area)
{
    area = area.intersected(image.rect());
    int first = -1;
    int last = -1;
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (qGray(image.pixel(x, y)) > 140) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

// Needs both exit status 0 and a number, since ffprobe can print "N/A" for a length it does not
// know.
double probeDuration(const QString &path)
{
    int status = -1;
    const QString out = run(QStringLiteral("ffprobe"),
                            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                             QStringLiteral("format=duration"), QStringLiteral("-of"),
                             QStringLiteral("default=noprint_wrappers=1:nokey=1"), path},
                            &status);
    bool ok = false;
    const double seconds = out.trimmed().toDouble(&ok);
    return status == 0 && ok ? seconds : -1;
}

// Output "640x360" becomes QSize(640, 360); anything that does not split into exactly two parts
// gives an empty size.
QSize probeSize(const QString &path)
{
    int status = -1;
    const QString out = run(QStringLiteral("ffprobe"),
                            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                             QStringLiteral("-show_entries"), QStringLiteral("stream=width,height"), QStringLiteral("-of"),
                             QStringLiteral("csv=p=0:s=x"), path},
                            &status);
    const QStringList parts = out.trimmed().split(QLatin1Char('x'));
    if (status != 0 || parts.size() != 2)
        return {};
    return {parts[0].toInt(), parts[1].toInt()};
}

} // namespace corvelle::test
