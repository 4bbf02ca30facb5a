#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace corvelle {
class AppState;
class ProjectBundle;
class RecordingController;
}

// "-rectest OUT TOTAL PAUSE_AT PAUSE_FOR [CRASH_AFTER]" [-withcam]: the application records by itself on
// a fixed schedule through the recording controller's public operations and writes the outcome to OUT:
// the bundle's path, "FAILED: <reason>" or "CRASHED".
namespace corvelle::RecTest {

struct Options {
    QString outFile;
    double total = 0;
    double pauseAt = 0;
    double pauseFor = 0;
    std::optional<double> crashAfter;
    bool withCamera = false;
    bool operator==(const Options &) const = default;
};

// The first "-rectest" and the arguments after it (program path first). Missing or unparsable numbers,
// and negative or non-finite times (they cannot be waited for), give no self-test; a fifth argument
// that does not parse counts as absent.
std::optional<Options> parse(const QStringList &arguments);

// Sets the test up on the controller and runs its schedule on the GUI thread's timers; returns at once.
// The controller must outlive the run. `finished` runs after the outcome file holds the bundle's path.
void start(RecordingController &controller, const Options &options,
           std::function<void(const ProjectBundle &bundle)> finished = {});

// The central state's hook: with "-rectest" among its launch arguments, the test runs on its recorder
// and the finished take is opened in the editor after the library is reloaded.
void runIfRequested(AppState &app);

} // namespace corvelle::RecTest
