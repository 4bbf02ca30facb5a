#pragma once

#include <QString>

namespace corvelle {

// "The system log" of the application: one plain line on standard error, exactly as given, so tests
// and the state harness can read it back. Safe from any thread; lines never interleave.
void systemLog(const QString &line);

} // namespace corvelle
