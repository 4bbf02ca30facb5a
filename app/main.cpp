#include "app/application.h"

#include <csignal>

namespace {

// Does nothing: with SIGXFSZ caught, a write past the file size limit (ulimit -f) fails with "File too
// large" and is reported as any failed write, instead of ending the program. A handler rather than
// SIG_IGN, so programs started from here get the default action back.
extern "C" void onFileSizeLimit(int) { }

} // namespace

int main(int argc, char **argv)
{
    struct sigaction action { };
    action.sa_handler = onFileSizeLimit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGXFSZ, &action, nullptr);
    return corvelle::runApplication(argc, argv);
}
