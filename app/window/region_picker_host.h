#pragma once

namespace corvelle {

// Puts the record setup's region picker view into the recording's picker window.
void registerRegionPickerHost();

} // namespace corvelle
