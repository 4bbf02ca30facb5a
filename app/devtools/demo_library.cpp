/*
 * Builds a throwaway sample library on disk so the app can be shown with realistic projects.
 * installDemoLibrary() first asks mayReplace() whether the folder may be wiped, then empties it,
 * marks it and points ProjectLibrary at it before any project is made. Two tables drive the rest:
 * clip rows become Clip values, and project rows pick clips by index and supply colours and ages.
 * Each bundle gets its project data, then a drawn poster, and last its back-dated folder time.
 */
#include "app/devtools/demo_library.h"

#include "app/platform/system_log.h"
#include "core/model/project.h"
#include "core/storage/project_bundle.h"
#include "core/storage/project_library.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

#include <sys/stat.h>
#include <utime.h>

namespace corvelle::StateHarness {

namespace {

// Its presence alone permits a non-empty folder to be wiped; the file has no content.
const QString markerName = QStringLiteral(".wendlow-demo-library");

struct ClipRow {
    const char *name;
    double duration;
    // Seconds before now, so 17280 is 4.8 hours and 1728000 is 20 days.
    qint64 age;
};

// Project rows refer to these by position, so add new rows at the end; one inserted earlier shifts
// the indexes after it.
const ClipRow clipRows[] = {
    {"Login screen", 42, 0},
    {"Onboarding demo", 151, 17280},
    {"Add a client", 75, 8640},
    {"Invoice PDF", 38, 86400},
    {"Settings scroll", 51, 172800},
    {"Dark mode toggle", 19, 1036800},
    {"Webcam intro", 20, 86400},
    {"Bug repro", 90, 432000},
    {"Pricing page", 27, 691200},
    {"Export basics", 220, 259200},
    {"Team invite flow", 122, 604800},
    {"Reports deep dive", 378, 950400},
    {"Billing FAQ", 191, 1728000},
};

struct ProjectRow {
    const char *name;
    // Needs at least one entry: the first clip goes to the Project constructor and the others are
    // appended in order.
    QList<int> clips; // indexes into clipRows
    QList<int> spares;
    // In seconds; sets both the project's creation date and the bundle folder's modification time.
    qint64 age;
    // Poster colours as 0xRRGGBB, top-left first.
    unsigned top;
    unsigned bottom;
};

// Each call draws a new id, so a clip shared between projects must be made once and copied.
Clip makeClip(const ClipRow &row, const QDateTime &now)
{
    Clip clip(row.duration, Size{3440, 1440}, Rect{}, SourceKind::display, QStringLiteral("Display 1"));
    clip.id = QUuid::createUuid();
    clip.name = QString::fromUtf8(row.name);
    clip.recordedAt = now.addSecs(-row.age);
    return clip;
}

// Sets access and modification time together, in whole seconds. A failure is ignored.
void setModified(const QString &path, const QDateTime &date)
{
    const time_t seconds = time_t(date.toSecsSinceEpoch());
    utimbuf times{seconds, seconds};
    ::utime(QFile::encodeName(path).constData(), &times);
}

// Whether the folder may be emptied and rebuilt: missing, ours (marked), or an empty real folder.
bool mayReplace(const QString &folder)
{
    const QFileInfo info(folder);
    // Tested before exists(), which follows links: a dangling link would otherwise pass as a
    // missing folder.
    if (info.isSymLink())
        return false;
    if (!info.exists())
        return true;
    if (!info.isDir())
        return false;
    const QDir dir(folder);
    // Hidden and system entries count as content, so a folder holding just a dot file is not taken
    // for empty.
    return dir.exists(markerName) || dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

QString demoLibraryFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/Wendlow/demo-library");
}

void writeDemoPoster(unsigned top, unsigned bottom, const QString &path)
{
    QImage image(480, 270, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // −45°: along the diagonal direction (1, 1) from the top-left corner, so the bottom-right corner
    // (480, 270) projects to (375, 375), where the end colour lands.
    QLinearGradient gradient(0, 0, 375, 375);
    gradient.setColorAt(0, QColor::fromRgb(QRgb(top)));
    gradient.setColorAt(1, QColor::fromRgb(QRgb(bottom)));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    // The bars are placed from the bottom-left as the poster was drawn; y-down here.
    painter.setBrush(QColor(255, 255, 255, int(0.35 * 255 + 0.5)));
    painter.drawRoundedRect(QRectF(96, 270 - 230 - 27, 290, 27), 4, 4);
    painter.setBrush(QColor(255, 255, 255, int(0.18 * 255 + 0.5)));
    painter.drawRoundedRect(QRectF(58, 270 - 40 - 119, 365, 119), 8, 8);
    painter.end();
    // Encoded in memory first, so a failed encoding leaves an existing file at the path untouched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!image.save(&buffer, "JPEG", 80))
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

bool installDemoLibrary(bool empty, const QString &folder)
{
    if (!mayReplace(folder)) {
        systemLog(QStringLiteral("[demo] %1 is not the demo library; left alone").arg(folder));
        return false;
    }
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    // Marked before anything is built, so a run that stops halfway leaves a folder the next run
    // may replace.
    QFile marker(QDir(folder).filePath(markerName));
    if (marker.open(QIODevice::WriteOnly))
        marker.close();
    ProjectLibrary::setListingOverride(folder);
    if (empty)
        return true;

    const QDateTime now = QDateTime::currentDateTime();
    const QList<ProjectRow> projects = {
        {"Onboarding demo", {1, 0, 2}, {}, 0, 0x3B4A7A, 0x6A4A8A},
        {"Invoice walkthrough", {3}, {}, 86400, 0x2E5A55, 0x3B7A6A},
        {"Settings tour", {4, 5}, {6, 7, 8}, 172800, 0x5A3B2E, 0x8A5A3A},
        {"Export basics", {9}, {}, 259200, 0x3A3A5A, 0x5A4A8A},
        {"Team invite flow", {10}, {}, 604800, 0x2E3E5A, 0x2E6A8A},
        {"Reports deep dive", {11}, {}, 950400, 0x4A2E4A, 0x7A3A6A},
        {"Quick start", {0}, {}, 1123200, 0x3A4A2E, 0x5A7A3A},
        {"Billing FAQ", {12}, {}, 1728000, 0x2E2E3A, 0x4A4A6A},
    };
    // One clip value per table row, so "Login screen" is the same clip (same id) in both projects.
    QHash<int, Clip> clips;
    auto clip = [&](int index) {
        // Made on first use, then handed out as copies. Index 0 serves both "Onboarding demo" and
        // "Quick start".
        if (!clips.contains(index))
            clips.insert(index, makeClip(clipRows[index], now));
        return clips.value(index);
    };
    for (const ProjectRow &row : projects) {
        ProjectBundle bundle;
        try {
            bundle = ProjectBundle::create(folder, QString::fromUtf8(row.name));
        } catch (const std::exception &) {
            // One bundle that can't be created costs only its own project.
            continue;
        }
        Project project(QString::fromUtf8(row.name), clip(row.clips.first()));
        project.createdAt = now.addSecs(-row.age);
        for (qsizetype i = 1; i < row.clips.size(); ++i)
            project.clips.append(clip(row.clips[i]));
        for (int spareIndex : row.spares) {
            // A copy, so the file path set below does not reach the cached clip.
            Clip spare = clip(spareIndex);
            const QString clipFolder = QStringLiteral("clips/") + spare.id.toString(QUuid::WithoutBraces).toUpper();
            QDir(bundle.url).mkpath(clipFolder);
            spare.screenFile = clipFolder + QStringLiteral("/screen.mov");
            project.spareClips.append(spare);
            writeDemoPoster(0x4A2E4A, 0x7A3A6A, QDir(bundle.url).filePath(clipFolder + QStringLiteral("/thumbnail.jpg")));
        }
        try {
            bundle.writeProject(project);
        } catch (const std::exception &) {
        }
        writeDemoPoster(row.top, row.bottom, QDir(bundle.url).filePath(BundleFile::thumbnail));
        // Must stay last: creating files inside the folder would set its modification time back to
        // now.
        setModified(bundle.url, now.addSecs(-row.age));
    }
    return true;
}

} // namespace corvelle::StateHarness
