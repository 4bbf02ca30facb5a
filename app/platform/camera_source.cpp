#include "app/platform/camera_source.h"

#include "app/platform/synthetic_camera.h"
#include "app/platform/v4l2_camera.h"

namespace corvelle {

std::unique_ptr<CameraSource> CameraSource::create(const QString &id)
{
    if (id == QLatin1String(SyntheticCamera::deviceID)) {
        // Only while the environment offers it, so a stored choice cannot conjure it up later.
        if (const auto mode = SyntheticCamera::environmentMode())
            return std::make_unique<SyntheticCamera>(*mode);
        return nullptr;
    }
    if (id.isEmpty())
        return nullptr;
    return std::make_unique<V4l2Camera>(id);
}

} // namespace corvelle
