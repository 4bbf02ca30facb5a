#include "app/platform/camera_list.h"

#include <QRegularExpression>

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
    static const QRegularExpression form(QStringLiteral("^(\\d{1,5})x(\\d{1,5})@(\\d{1,3}(?:\\.\\d+)?)$"));
    const QRegularExpressionMatch match = form.match(value.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const int width = match.captured(1).toInt();
    const int height = match.captured(2).toInt();
    const double fps = match.captured(3).toDouble();
    if (width < 1 || height < 1 || width > 8192 || height > 8192 || !(fps > 0) || fps > 240)
        return std::nullopt;
    CameraInfo camera;
    camera.id = QString::fromLatin1(syntheticID);
    camera.name = QString::fromLatin1(syntheticName);
    camera.size = QSize(width, height);
    camera.framesPerSecond = fps;
    camera.synthetic = true;
    return camera;
}

void CameraList::publish(const QList<CameraInfo> &cameras)
{
    if (cameras != m_cameras) {
        m_cameras = cameras;
        Q_EMIT camerasChanged();
    }
    Q_EMIT refreshed();
}

} // namespace corvelle
