#pragma once

#include "core/model/project.h"

#include <memory>

namespace corvelle {
class RenderScene;
struct ProjectBundle;
} // namespace corvelle

namespace corvelle::DevCommands {

struct LoadedScene {
    std::shared_ptr<const RenderScene> scene;
    Project project;
};

// The render scene of a saved bundle, as the editor would build it: the joined events of all recordings,
// the transcript when it reads, and a camera when some clip's camera file exists (the first clip that
// names one that exists settles it). Throws what reading project.json throws.
LoadedScene loadScene(const ProjectBundle &bundle);

} // namespace corvelle::DevCommands
