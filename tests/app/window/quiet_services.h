#pragma once

#include "app/recording/recording_controller.h"
#include "app/state/app_state.h"

#include <memory>

namespace corvelle::test {

// The services of a window with no devices behind its recorder and no hot keys taken.
inline AppServices quietServices()
{
    AppServices services;
    services.arguments = { QStringLiteral("corvelle") };
    services.makeRecorder = [] { return std::make_unique<RecordingController>(RecordingController::Services {}); };
    services.installHotkeys = [] { };
    return services;
}

} // namespace corvelle::test
