#pragma once

namespace corvelle {

// The program's entry: hands the launch arguments to the developer commands first (a matched command
// runs on the offscreen platform and ends the process itself), then starts the application. Returns
// the process exit status.
int runApplication(int argc, char **argv);

} // namespace corvelle
