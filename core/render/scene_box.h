#pragma once

#include <memory>
#include <mutex>

namespace corvelle {

class RenderScene;

// Carries the current render scene from the main thread to every compositor that draws it. The lock
// is held only while the reference is copied; the scene itself is immutable, so a compositor keeps
// drawing its frame with the scene it took even when a new one is swapped in meanwhile.
class SceneBox {
public:
    explicit SceneBox(std::shared_ptr<const RenderScene> scene)
        : m_scene(std::move(scene))
    {
    }
    SceneBox(const SceneBox &) = delete;
    SceneBox &operator=(const SceneBox &) = delete;

    std::shared_ptr<const RenderScene> scene() const
    {
        std::lock_guard lock(m_lock);
        return m_scene;
    }

    void setScene(std::shared_ptr<const RenderScene> scene)
    {
        // The old scene is released outside the lock: freeing a scene may take a while.
        std::shared_ptr<const RenderScene> old;
        {
            std::lock_guard lock(m_lock);
            old = std::exchange(m_scene, std::move(scene));
        }
    }

private:
    mutable std::mutex m_lock;
    std::shared_ptr<const RenderScene> m_scene;
};

} // namespace corvelle
