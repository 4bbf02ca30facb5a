#pragma once

#include "app/platform/window_sizer.h"
#include "app/state/permission_center.h"

#include <QString>

#include <cstdint>

namespace corvelle::DevCommands {

// "-permcheck"'s five lines, joined by "\n" with none after the last; a kind without a status is "?".
QString permissionReport(const PermissionCenter::StatusMap &status, bool accessibilityTrusted);

// "-resizewin"'s text of a sizer result: done((1728.0, 972.0)), needsPermission, notFound, refused.
QString windowReport(const WindowSizer::Result &result);

// The shortest decimal that reads back to the same double, with at least one digit after the point.
QString shortestWithPoint(double value);

// Reads a new permission centre and writes its report to `output` (a failed write leaves nothing).
void writePermissionReport(const QString &output);
// Fits the window to 16:9 and writes the outcome to `output` (a failed write leaves nothing).
void writeWindowReport(std::uint32_t windowID, const QString &output);

} // namespace corvelle::DevCommands
