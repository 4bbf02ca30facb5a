#pragma once

#include "core/model/geometry.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace corvelle {

// The four ratios a capture region can be locked to.
enum class CaptureAspect { wide, standard, square, vertical };

namespace CaptureAspects {
QString rawValue(CaptureAspect aspect);                         // "16:9", "4:3", "1:1", "9:16"
std::optional<CaptureAspect> fromRawValue(const QString &raw);  // exactly those four strings
double ratio(CaptureAspect aspect);                              // width / height
} // namespace CaptureAspects

// What the screen recorder captures: a display, one window, or a region in a display's points.
struct CaptureTarget {
    struct Display {
        std::uint32_t displayID = 0;
        bool operator==(const Display &) const = default;
    };
    struct Window {
        std::uint32_t windowID = 0;
        bool operator==(const Window &) const = default;
    };
    struct Region {
        std::uint32_t displayID = 0;
        Rect rect;
        bool operator==(const Region &) const = default;
    };
    std::variant<Display, Window, Region> value;
    bool operator==(const CaptureTarget &) const = default;
};

} // namespace corvelle
