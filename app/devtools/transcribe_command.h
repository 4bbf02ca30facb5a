#pragma once

#include "app/devtools/lab_edit.h"

#include <optional>

namespace corvelle::DevCommands {

// "-transcribe": runs the on-device speech pipeline on one media file and prints the availability, the
// timed words, the filler-word cut ranges with and without the optional fillers and the caption cues.
// With an out file, the printed lines are also written to it at the end (whole, atomically; a failed
// write is ignored), also after a failure.
void transcribe(const QString &media, const std::optional<QString> &output, const LineSink &print);

// Writes report text whole and atomically as UTF-8; a failure leaves no trace and is not reported.
void writeReport(const QString &path, const QString &text);

} // namespace corvelle::DevCommands
