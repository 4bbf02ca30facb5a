#include "app/editor/audio_card_content.h"

namespace corvelle {

namespace {
bool forced = false; // GUI thread only
}

bool AudioCardContent::forceAllRows()
{
    return forced;
}

void AudioCardContent::setForceAllRows(bool force)
{
    forced = force;
}

} // namespace corvelle
