#pragma once

#include "app/devtools/lab_edit.h"

namespace corvelle::DevCommands {

// "-labprobe": samples the drawn cursor along the output timeline from `from` to `to` by `step` and
// prints each positioned sample and the bumpiness of the path. Returns the exit status: a step that is
// not positive or too small to move t, a bound or step that is not finite, or more than ten million
// samples is refused with a message and status 1, before the bundle is read.
int labProbe(const ProjectBundle &bundle, double from, double to, double step, const LineSink &print);

// The sum, over positioned samples, of the length of the change between successive moves.
class Bumpiness {
public:
    void add(double x, double y);
    double sum() const { return m_sum; }

private:
    int m_count = 0;
    double m_lastX = 0, m_lastY = 0, m_moveX = 0, m_moveY = 0;
    double m_sum = 0;
};

} // namespace corvelle::DevCommands
