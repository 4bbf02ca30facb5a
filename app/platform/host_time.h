#pragma once

namespace corvelle {

// Seconds on CLOCK_MONOTONIC: the host time that input events, camera frames (V4L2 monotonic stamps)
// and the recording clock share.
double monotonicSeconds();

} // namespace corvelle
