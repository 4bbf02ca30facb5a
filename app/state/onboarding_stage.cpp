/*
 * Picks the first page from a stored flag and the screen permission; a missing flag counts as
 * false and a missing status as not determined.
 */
#include "app/state/onboarding_stage.h"

#include "app/platform/settings_store.h"

#include <QSettings>

namespace corvelle {

OnboardingStage initialOnboardingStage(const PermissionCenter &permissions)
{
    if (!SettingsStore::readBool(QSettings(), welcomeSeenKey).value_or(false))
        return OnboardingStage::welcome;
    if (permissions.status().value(PermissionKind::screen, PermissionStatus::notDetermined)
        == PermissionStatus::denied)
        return OnboardingStage::screenOff;
    return OnboardingStage::permissions;
}

} // namespace corvelle
