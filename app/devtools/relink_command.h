#pragma once

#include "app/devtools/lab_edit.h"

namespace corvelle::DevCommands {

// "-relink": copies a media file over the main clip's screen recording and prints the outcome; refused
// while a window has the project open (BundleWriteLock). Returns the exit status: 1 when the project has
// no clip or is locked, else 0.
int relink(const ProjectBundle &bundle, const QString &media, const LineSink &print);

} // namespace corvelle::DevCommands
