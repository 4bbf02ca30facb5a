#pragma once

#include "app/state/permission_center.h"

#include <QString>

namespace corvelle {

// The page the first-run sheet shows.
enum class OnboardingStage { welcome, permissions, screenOff };

// Set once "Get started" was pressed or the sheet finished; absent reads as false.
inline const QString welcomeSeenKey = QStringLiteral("onboarding.welcomeSeen");

// The start-up stage: welcome until the welcome was seen, then the screen-off page while screen
// capture is denied, else the permissions page.
OnboardingStage initialOnboardingStage(const PermissionCenter &permissions);

} // namespace corvelle
