#pragma once

#include <cstdint>
#include <unistd.h>

namespace corvelle {

// Wakes the thread that polls an eventfd (the stop signal of the capture and key-grab threads).
inline void signalEventFd(int fd)
{
    if (fd < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(fd, &one, sizeof one);
}

} // namespace corvelle
