#pragma once

#include "core/model/look.h"

#include <QString>

#include <functional>

namespace corvelle::ExportNaming {

// The folder exports go to: the user's videos folder plus "Wendlow", or the system's temporary folder
// plus "Wendlow" when there is no videos folder.
QString folder();

// The project's name as one file-name component: "/" becomes "-", ":" becomes "."; a blank name is
// "Untitled", so an export is never a hidden ".mp4".
QString baseName(const QString &projectName);

// "Tour.mp4", then "Tour 2.mp4", "Tour 3.mp4"... in `folder`, skipping every path `taken` reports (a file
// that exists, or the output of a job still running). A name too long for one file-name component is
// shortened at a character boundary to fit 255 bytes
// with its number and extension.
QString outputPath(const QString &projectName, ExportFormat format, const QString &folder,
                   const std::function<bool(const QString &path)> &taken);

} // namespace corvelle::ExportNaming
