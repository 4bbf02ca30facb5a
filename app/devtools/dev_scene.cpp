/*
 * Reads a saved bundle into its project and the render scene built from it. The project is read
 * first because its clips decide both whether there is a camera and which events are joined.
 */
#include "app/devtools/dev_scene.h"

#include "core/render/render_scene.h"
#include "core/storage/project_bundle.h"

namespace corvelle::DevCommands {

LoadedScene loadScene(const ProjectBundle &bundle)
{
    LoadedScene loaded;
    loaded.project = bundle.readProject();
    bool hasCamera = false;
    for (const Clip &clip : loaded.project.clips) {
        if (clip.cameraFile && bundle.exists(*clip.cameraFile)) {
            hasCamera = true;
            break;
        }
    }
    const EventLog events = bundle.readCombinedEvents(loaded.project.clips);
    loaded.scene = RenderScene::make(loaded.project, events.events, hasCamera, bundle.url, bundle.readTranscript());
    return loaded;
}

} // namespace corvelle::DevCommands
