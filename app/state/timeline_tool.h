#pragma once

#include <QChar>
#include <QList>
#include <QString>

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

} // namespace corvelle
