// corvelle-svg-trial: draws the SVG on standard input once and exits 0 when it could be drawn. Run by
// SVGTrial in a child process, so a file that makes librsvg abort, allocate without end or draw for
// ever takes down only this process: its processor-time limit ends a drawing that never finishes.
#include "core/render/svg_shape.h"
#include "core/render/svg_trial.h"

#include <QByteArray>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

// A sanitizer's shadow memory is address space too, far more than any limit would leave.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVELLE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CORVELLE_SANITIZED 1
#endif
#endif

namespace {

void limit(int resource, rlim_t value)
{
    const rlimit bound { value, value };
    if (setrlimit(resource, &bound) != 0)
        std::_Exit(corvelle::SVGTrial::exitStartFailed);
}

#ifndef CORVELLE_SANITIZED
// The address space the process holds now, with its libraries loaded.
rlim_t ownSize()
{
    std::FILE *statm = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    if (!statm || std::fscanf(statm, "%ld", &pages) != 1 || pages <= 0)
        std::_Exit(corvelle::SVGTrial::exitStartFailed);
    std::fclose(statm);
    return rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
}
#endif

} // namespace

int main()
{
    using namespace corvelle;
    // The parent's clock kills a trial that runs too long; should the parent itself go, so does this.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#ifndef CORVELLE_SANITIZED
    limit(RLIMIT_AS, ownSize() + rlim_t(SVGTrial::memoryHeadroom));
#endif
    limit(RLIMIT_CORE, 0);
    limit(RLIMIT_FSIZE, 0);
    limit(RLIMIT_CPU, SVGTrial::cpuSeconds);

    QByteArray data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            break;
        if (n < 0 || data.size() + n > SVGShape::largestFile)
            return SVGTrial::exitUnreadableInput;
        data.append(buffer, n);
    }
    const bool drawn = SVGShape::rasterData(data, SVGTrial::trialSide, SVGTrial::trialSide).has_value();
    std::_Exit(drawn ? SVGTrial::exitDrawn : SVGTrial::exitNotDrawn);
}
