#pragma once

#include <QChar>
#include <QColor>
#include <QList>
#include <QString>

#include <cmath>
#include <optional>

namespace corvelle {

// The timeline's editing tools. The raw value is also the label shown everywhere.
enum class TimelineTool { select, split, cut, text, shape };

inline QList<TimelineTool> allTimelineTools()
{
    return {TimelineTool::select, TimelineTool::split, TimelineTool::cut, TimelineTool::text, TimelineTool::shape};
}

inline QString rawValue(TimelineTool tool)
{
    switch (tool) {
    case TimelineTool::select: return QStringLiteral("Select");
    case TimelineTool::split: return QStringLiteral("Split");
    case TimelineTool::cut: return QStringLiteral("Cut");
    case TimelineTool::text: return QStringLiteral("Text");
    case TimelineTool::shape: return QStringLiteral("Shape");
    }
    return {};
}

inline QChar keyLetter(TimelineTool tool)
{
    switch (tool) {
    case TimelineTool::select: return QLatin1Char('v');
    case TimelineTool::split: return QLatin1Char('s');
    case TimelineTool::cut: return QLatin1Char('c');
    case TimelineTool::text: return QLatin1Char('t');
    case TimelineTool::shape: return QLatin1Char('r');
    }
    return {};
}

inline bool isCalloutTool(TimelineTool tool)
{
    return tool == TimelineTool::text || tool == TimelineTool::shape;
}

inline std::optional<TimelineTool> timelineToolFromRawValue(const QString &text)
{
    for (TimelineTool tool : allTimelineTools())
        if (rawValue(tool) == text)
            return tool;
    return std::nullopt;
}

// The four colours of one block lane: a block that is not selected, and the selected block.
struct LanePalette {
    QColor fill;
    QColor stroke;
    QColor selectedFill;
    QColor selectedStroke;

    static const LanePalette &zoom()
    {
        static const LanePalette p {QColor(0x24304A), QColor(0x3D5A8C), QColor(0x34528C), QColor(0x7FA8F0)};
        return p;
    }
    static const LanePalette &layout()
    {
        static const LanePalette p {QColor(0x1E3A33), QColor(0x2E7A66), QColor(0x2A5C4C), QColor(0x5ED0AC)};
        return p;
    }
    static const LanePalette &speed()
    {
        static const LanePalette p {QColor(0x3A2E1E), QColor(0x7A5A2E), QColor(0x5C4524), QColor(0xE0A24A)};
        return p;
    }
    static const LanePalette &callout()
    {
        static const LanePalette p {QColor(0x3A2338), QColor(0x8A4A80), QColor(0x5C2A4E), QColor(0xE07CC0)};
        return p;
    }
};

// Durations and rates as the timeline, the edit cards and the inspector print them: a whole value
// without a fraction ("3", "0" for -0), anything else (non-finite too) with one decimal ("2.5").
inline QString formatSeconds(double value)
{
    // Whole values past 2^53 all print alike through "%.1f"; within it the integer form is exact.
    if (std::isfinite(value) && std::fmod(value, 1.0) == 0 && std::fabs(value) < 9.0e15)
        return QString::number(qint64(value));
    return QString::asprintf("%.1f", value);
}

} // namespace corvelle
