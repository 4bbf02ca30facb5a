/*
 * Keeps the last published camera list, finds a camera in it by id, and turns a mode text into the
 * entry of the synthetic camera, which gets no path.
 */
#include "app/platform/camera_list.h"

namespace corvelle {

std::optional<CameraInfo> CameraList::camera(const QString &id) const
{
    for (const CameraInfo &c : m_cameras)
        if (c.id == id)
            return c;
    return std::nullopt;
}

std::optional<CameraInfo> CameraList::syntheticCamera(const QString &value)
{
    // The camera's own parser, so the list never offers a mode the camera would refuse.
    const std::optional<SyntheticCamera::Mode> mode = SyntheticCamera::parseMode(value);
    if (!mode)
        return std::nullopt;
    CameraInfo camera;
    camera.id = QString::fromLatin1(syntheticID);
    camera.name = QString::fromLatin1(syntheticName);
    camera.size = mode->size;
    camera.framesPerSecond = mode->framesPerSecond;
    camera.synthetic = true;
    return camera;
}

void CameraList::publish(const QList<CameraInfo> &cameras)
{
    if (cameras != m_cameras) {
        m_cameras = cameras;
        Q_EMIT camerasChanged();
    }
    // Sent for an unchanged list too, after any camerasChanged, so a listener can tell that a
    // listing has ended.
    Q_EMIT refreshed();
}

} // namespace corvelle
