#pragma once

#include "core/model/cancel_token.h"

#include <QString>

#include <exception>

namespace corvelle::DevCommands {

// The cancel token of a running command that writes temporaries (export, relink). watchSignals() makes
// SIGINT, SIGTERM, SIGHUP and SIGQUIT cancel it, so the job cleans up as a failure does; a second such
// signal ends the process as usual.
const CancelToken &interruptToken();
void watchSignals();

// A write past the file size limit (ulimit -f) then fails as "File too large", so the command removes its
// temporary and prints its failure line, instead of dying of SIGXFSZ.
void ignoreFileSizeSignal();

// The failure text of an exception that is not one of ours (an allocation that failed, a library's
// own exception).
QString unexpectedFailure(const std::exception &e);

} // namespace corvelle::DevCommands
