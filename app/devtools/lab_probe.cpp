#include "app/devtools/lab_probe.h"

#include "app/devtools/dev_scene.h"
#include "core/render/render_scene.h"
#include "core/storage/project_bundle.h"

#include <cmath>

namespace corvelle::DevCommands {

namespace {

constexpr double kMostSamples = 1e7;

} // namespace

void Bumpiness::add(double x, double y)
{
    if (m_count >= 1) {
        const double moveX = x - m_lastX, moveY = y - m_lastY;
        if (m_count >= 2)
            m_sum += std::hypot(moveX - m_moveX, moveY - m_moveY);
        m_moveX = moveX;
        m_moveY = moveY;
    }
    m_lastX = x;
    m_lastY = y;
    ++m_count;
}

int labProbe(const ProjectBundle &bundle, double from, double to, double step, const LineSink &print)
{
    if (!std::isfinite(from) || !std::isfinite(to) || !std::isfinite(step)) {
        print(QStringLiteral("labprobe refused: from, to and step must be finite numbers"));
        return 1;
    }
    if (step <= 0) {
        print(QStringLiteral("labprobe refused: the step must be greater than 0"));
        return 1;
    }
    const double upper = to + 1e-9;
    if (from <= upper && (upper - from) / step + 1 > kMostSamples) {
        print(QStringLiteral("labprobe refused: more than 10000000 samples"));
        return 1;
    }
    // A step below the spacing of doubles at the bounds would leave t where it is for ever; the spacing
    // is widest at one of the two ends, so checking both covers every time in between.
    if (from <= upper && (from + step <= from || upper + step <= upper)) {
        print(QStringLiteral("labprobe refused: the step is too small to move from ") + QString::number(from, 'g', 17)
              + QStringLiteral(" to ") + QString::number(to, 'g', 17));
        return 1;
    }

    LoadedScene loaded;
    try {
        loaded = loadScene(bundle);
    } catch (const std::exception &) {
        // Error included: an unreadable bundle has no cursor path either.
        print(QStringLiteral("no cursor path"));
        return 0;
    }
    const auto &path = loaded.scene->cursorPath;
    if (!path) {
        print(QStringLiteral("no cursor path"));
        return 0;
    }
    Bumpiness bumpiness;
    // Repeated addition, as a player stepping frame by frame would arrive at each time.
    for (double t = from; t <= upper; t += step) {
        const double source = loaded.scene->timeline.sourceTime(t);
        if (const auto p = path->position(source)) {
            print(QString::asprintf("out %.3f  src %.3f  x %.4f  y %.4f", t, source, p->x, p->y));
            bumpiness.add(p->x, p->y);
        }
    }
    print(QString::asprintf("bumpiness (sum of frame-to-frame change in step) = %.4f", bumpiness.sum()));
    return 0;
}

} // namespace corvelle::DevCommands
