#pragma once

#include "app/devtools/lab_edit.h"

namespace corvelle::DevCommands {

// "-export": exports the whole project with its own export settings; the out file's extension
// (any case) picks GIF or MOV, any other keeps the project's format.
void exportProject(const ProjectBundle &bundle, const QString &output, const LineSink &print);

// "-snap": renders the frames at the given output times as frame-%06.2f.png in the folder. Stops at
// the first failure after one "snap failed: " line.
void snap(const ProjectBundle &bundle, const QString &outputDir, const QList<double> &times, const LineSink &print);

} // namespace corvelle::DevCommands
