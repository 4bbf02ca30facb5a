/*
 * Registers a factory, not a view: each call builds a new one under the given parent.
 */
#include "app/window/record_pane.h"

#include "app/setup/record_setup_view.h"
#include "app/window/main_view.h"

namespace corvelle {

void registerRecordSetup()
{
    MainView::registerPane(MainPane::record, [](AppState &app, QWidget *parent) { return new RecordSetupView(app, parent); });
}

} // namespace corvelle
