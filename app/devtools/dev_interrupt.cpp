#include "app/devtools/dev_interrupt.h"

#include <csignal>
#include <new>

namespace corvelle::DevCommands {

namespace {

// Made before any handler is installed; the handler only stores into its lock-free flag.
const CancelToken &token()
{
    static const CancelToken instance;
    return instance;
}

extern "C" void cancelOnSignal(int)
{
    token().cancel();
}

} // namespace

const CancelToken &interruptToken()
{
    return token();
}

void watchSignals()
{
    (void)token();
    struct sigaction action { };
    action.sa_handler = cancelOnSignal;
    sigemptyset(&action.sa_mask);
    // One cancel per signal kind; the next one takes the default action.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    for (const int signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
        ::sigaction(signal, &action, nullptr);
}

void ignoreFileSizeSignal()
{
    struct sigaction action { };
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
}

QString unexpectedFailure(const std::exception &e)
{
    if (dynamic_cast<const std::bad_alloc *>(&e))
        return QStringLiteral("There isn't enough memory.");
    return QString::fromLocal8Bit(e.what());
}

} // namespace corvelle::DevCommands
