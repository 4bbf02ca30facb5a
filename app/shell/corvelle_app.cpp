#include "app/shell/corvelle_app.h"

#include <cstdio>

namespace corvelle {

int runApplication(int, char **)
{
    std::puts("Wendlow: the application window arrives in a later version; developer commands run with their flags.");
    return 2;
}

} // namespace corvelle
