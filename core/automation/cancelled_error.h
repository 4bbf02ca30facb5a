#pragma once

#include "core/model/errors.h"

namespace corvelle {

// Thrown by long automation work (transcription, voice isolation) when its CancelToken fired. Callers
// usually catch it apart from other errors and show nothing.
class CancelledError : public Error {
public:
    CancelledError()
        : Error(QStringLiteral("Cancelled."))
    {
    }
};

} // namespace corvelle
