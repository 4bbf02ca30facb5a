#pragma once

#include <QString>

namespace corvelle::StateHarness {

// The scratch folder of the sample library: $XDG_CACHE_HOME/Wendlow/demo-library.
QString demoLibraryFolder();

// Rebuilds the sample library (eight projects, thirteen clips, three of them unused, posters as
// thumbnails, dates over three weeks) in the scratch folder, or leaves it empty, and makes every library
// operation use it from now on. The folder carries a marker file once made; a symlink or a non-empty
// folder without the marker is the user's, so it is left alone (one log line) and nothing is built.
// Returns whether the library was installed.
bool installDemoLibrary(bool empty, const QString &folder = demoLibraryFolder());

// A 480 x 270 poster: a top-left to bottom-right gradient with two translucent white bars, as JPEG 80.
void writeDemoPoster(unsigned top, unsigned bottom, const QString &path);

} // namespace corvelle::StateHarness
