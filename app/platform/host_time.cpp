/*
 * Joins the clock's two fields into one number: 12 s and 500000000 ns give 12.5.
 */
#include "app/platform/host_time.h"

#include <time.h>

namespace corvelle {

double monotonicSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

} // namespace corvelle
