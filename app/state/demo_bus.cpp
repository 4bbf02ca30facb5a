/*
 * Creates the one shared bus on first use and returns it.
 */
#include "app/state/demo_bus.h"

namespace corvelle {

DemoBus &DemoBus::shared()
{
    static DemoBus bus;
    return bus;
}

} // namespace corvelle
