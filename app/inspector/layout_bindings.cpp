#include "app/inspector/layout_bindings.h"

#include "app/document/project_document.h"
#include "app/ui/rp_slider.h"

#include <QFileInfo>

namespace corvelle {

namespace {

const Project &blankProject()
{
    static const Project project;
    return project;
}

RGBA opaque(const char *hex)
{
    return RGBA::fromHex(QString::fromLatin1(hex), 1);
}

} // namespace

LayoutBindings::LayoutBindings(ProjectDocument *document)
    : m_document(document)
{
}

void LayoutBindings::setDocument(ProjectDocument *document)
{
    m_document = document;
}

const Project &LayoutBindings::project() const
{
    return m_document ? m_document->project() : blankProject();
}

void LayoutBindings::applyPreset(const LookPreset &preset)
{
    if (m_document)
        m_document->mutate(std::nullopt, [&preset](Project &p) { preset.apply(p); });
}

// The bindings of one field of the look, the background or the camera, with a conversion factor
// between what the control shows and what is stored.
#define LOOK_BINDING(TYPE, KEY, READ, ASSIGN)                                                                    \
    {                                                                                                           \
        const QString key = QStringLiteral(KEY);                                                                \
        return { [this] { const Look &look = project().look; return READ; },                                     \
            [this, key](const TYPE &value) {                                                                    \
                if (m_document)                                                                                 \
                    m_document->editLook(key, [&value](Look &look) { ASSIGN; });                                \
            },                                                                                                  \
            key };                                                                                              \
    }

#define CAMERA_BINDING(TYPE, KEY, READ, ASSIGN)                                                                  \
    {                                                                                                           \
        const QString key = QStringLiteral(KEY);                                                                \
        return { [this] { const CameraStyle &camera = project().camera; return READ; },                          \
            [this, key](const TYPE &value) {                                                                    \
                if (m_document)                                                                                 \
                    m_document->editCamera(key, [&value](CameraStyle &camera) { ASSIGN; });                     \
            },                                                                                                  \
            key };                                                                                              \
    }

// Background.

const QList<BackgroundKind> &LayoutBindings::backgroundKinds()
{
    static const QList<BackgroundKind> kinds { BackgroundKind::solid, BackgroundKind::gradient, BackgroundKind::image,
        BackgroundKind::blur };
    return kinds;
}

QStringList LayoutBindings::backgroundKindTitles()
{
    return { QStringLiteral("Solid"), QStringLiteral("Gradient"), QStringLiteral("Image"), QStringLiteral("Blur") };
}

const QList<RGBA> &LayoutBindings::fromColors()
{
    static const QList<RGBA> colors { opaque("#16161D"), opaque("#2B2B33"), opaque("#3B2F7A"), opaque("#1E3A5F"),
        opaque("#0F3D33"), opaque("#EDEBE6") };
    return colors;
}

const QList<RGBA> &LayoutBindings::toColors()
{
    static const QList<RGBA> colors { opaque("#3B2F7A"), opaque("#7B61FF"), opaque("#1E3A5F"), opaque("#5A2A4A"),
        opaque("#0F3D33"), opaque("#D9D4CB") };
    return colors;
}

Binding<BackgroundKind> LayoutBindings::backgroundKind()
    LOOK_BINDING(BackgroundKind, "look.bgkind", look.background.kind, look.background.kind = value)

Binding<RGBA> LayoutBindings::backgroundColor()
    LOOK_BINDING(RGBA, "look.c1", look.background.color, look.background.color = value)

Binding<RGBA> LayoutBindings::backgroundColor2()
    LOOK_BINDING(RGBA, "look.c2", look.background.color2, look.background.color2 = value)

Binding<double> LayoutBindings::angle()
    LOOK_BINDING(double, "look.angle", look.background.angle, look.background.angle = value)

Binding<double> LayoutBindings::blur()
    LOOK_BINDING(double, "look.blur", look.background.blur, look.background.blur = value)

QString LayoutBindings::imageLabel() const
{
    const std::optional<QString> &path = project().look.background.imagePath;
    if (!path)
        return QStringLiteral("No image chosen");
    return QFileInfo(*path).fileName();
}

void LayoutBindings::setBackgroundImage(const QString &path)
{
    if (!m_document)
        return;
    m_document->mutate(std::nullopt, [&path](Project &p) {
        p.look.background.imagePath = path;
        p.look.background.kind = BackgroundKind::image;
    });
}

// Frame.

const QList<CanvasAspect> &LayoutBindings::canvasAspects()
{
    static const QList<CanvasAspect> aspects { CanvasAspect::wide, CanvasAspect::standard, CanvasAspect::square,
        CanvasAspect::vertical };
    return aspects;
}

QStringList LayoutBindings::canvasTitles()
{
    return { QStringLiteral("16:9"), QStringLiteral("4:3"), QStringLiteral("1:1"), QStringLiteral("9:16") };
}

Binding<bool> LayoutBindings::fillFrame()
{
    return { [this] { return project().look.fillFrame(); },
        [this](const bool &on) {
            if (m_document)
                m_document->setFillFrame(on);
        },
        QString() };
}

Binding<double> LayoutBindings::padding()
    LOOK_BINDING(double, "look.pad", look.padding * 100, look.padding = value / 100)

Binding<double> LayoutBindings::corners()
    LOOK_BINDING(double, "look.corner", look.cornerRadius, look.cornerRadius = value)

Binding<double> LayoutBindings::shadow()
    LOOK_BINDING(double, "look.shadow", look.shadow * 100, look.shadow = value / 100)

Binding<CanvasAspect> LayoutBindings::canvas()
{
    return { [this] { return project().look.canvasAspect; },
        [this](const CanvasAspect &aspect) {
            if (m_document)
                m_document->setCanvasAspect(aspect);
        },
        QString() };
}

// Bubble.

const QList<CameraShape> &LayoutBindings::cameraShapes()
{
    static const QList<CameraShape> shapes { CameraShape::circle, CameraShape::roundedSquare, CameraShape::rectangle };
    return shapes;
}

QStringList LayoutBindings::cameraShapeTitles()
{
    return { QStringLiteral("Circle"), QStringLiteral("Rounded"), QStringLiteral("Rectangle") };
}

const QList<CameraCorner> &LayoutBindings::cameraCorners()
{
    static const QList<CameraCorner> corners { CameraCorner::bottomLeft, CameraCorner::bottomRight, CameraCorner::topLeft,
        CameraCorner::topRight };
    return corners;
}

QStringList LayoutBindings::cameraCornerTitles()
{
    return { QStringLiteral("↙"), QStringLiteral("↘"), QStringLiteral("↖"), QStringLiteral("↗") };
}

const QList<RGBA> &LayoutBindings::bubbleBorderColors()
{
    static const QList<RGBA> colors { opaque("#FFFFFF"), opaque("#7B61FF"), opaque("#1B1B22"), opaque("#EDEBE6") };
    return colors;
}

Binding<CameraShape> LayoutBindings::cameraShape()
    CAMERA_BINDING(CameraShape, "cam.shape", camera.shape, camera.shape = value)

Binding<double> LayoutBindings::cameraSize()
    CAMERA_BINDING(double, "cam.size", camera.size * 100, camera.size = value / 100)

Binding<CameraCorner> LayoutBindings::cameraCorner()
    CAMERA_BINDING(CameraCorner, "cam.corner", camera.corner, camera.corner = value)

Binding<double> LayoutBindings::border()
    CAMERA_BINDING(double, "cam.border", camera.borderWidth, camera.borderWidth = value)

Binding<RGBA> LayoutBindings::borderColor()
    CAMERA_BINDING(RGBA, "cam.bcolor", camera.borderColor, camera.borderColor = value)

Binding<double> LayoutBindings::cameraShadow()
    CAMERA_BINDING(double, "cam.shadow", camera.shadow * 100, camera.shadow = value / 100)

Binding<bool> LayoutBindings::mirror()
    CAMERA_BINDING(bool, "cam.mirror", camera.mirror, camera.mirror = value)

Binding<Rect> LayoutBindings::crop()
    CAMERA_BINDING(Rect, "cam.crop", camera.crop, camera.crop = value)

bool LayoutBindings::showsBorderColor() const
{
    return project().camera.borderWidth > 0;
}

void LayoutBindings::resetCrop()
{
    if (m_document)
        m_document->resetCameraCrop();
}

bool LayoutBindings::hasCamera() const
{
    return m_document && m_document->hasCamera();
}

std::optional<QString> LayoutBindings::cameraFile() const
{
    const std::optional<Clip> clip = project().mainClip();
    return clip ? clip->cameraFile : std::nullopt;
}

QString LayoutBindings::percentText(double value)
{
    return formatWhole(value, QStringLiteral("%"));
}

QString LayoutBindings::degreesText(double value)
{
    return formatWhole(value, QStringLiteral("°"));
}

#undef LOOK_BINDING
#undef CAMERA_BINDING

} // namespace corvelle
