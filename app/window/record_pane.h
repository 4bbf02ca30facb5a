#pragma once

namespace corvelle {

// Makes the record setup screen (RecordSetupView) the main window's record pane.
void registerRecordSetup();

} // namespace corvelle
