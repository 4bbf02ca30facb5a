/*
 * Turns each control of the Layout tab into a getter and setter over the open project. Reads go
 * through project(), which falls back to a blank project when there is no document, while writes
 * go through the document's own edit calls and are dropped without one. The bindings hold a
 * pointer to the LayoutBindings object and ask it for the document on every use, so bindings made
 * once keep working after setDocument(), but that object must outlive them and stay at the same
 * address. The option lists and title lists are matched by index, so a change to one needs the
 * same change to the other.
 */
#include "app/inspector/layout_bindings.h"

#include "app/document/project_document.h"
#include "app/ui/rp_slider.h"

#include <QFileInfo>

namespace corvelle {

namespace {

// The project that getters read while no document is set, so that project() can return a reference
// in either case.
const Project &blankProject()
{
    // A function static is built on first use and lives until the program ends, which keeps the
    // returned reference valid.
    static const Project project;
    return project;
}

// Parses a swatch constant with alpha 1, so the hex text carries only the colour.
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

// The QPointer turns null when the document is destroyed, so a late read gets the blank project
// instead of a dangling one. The reference belongs to the document, so don't keep it across a
// change of document.
const Project &LayoutBindings::project() const
{
    return m_document ? m_document->project() : blankProject();
}

// The whole preset is applied inside a single mutate call. The lambda refers to the caller's
// preset, which works only as long as mutate runs it before returning.
void LayoutBindings::applyPreset(const LookPreset &preset)
{
    if (m_document)
        m_document->mutate(std::nullopt, [&preset](Project &p) { preset.apply(p); });
}

namespace {

// A binding of one field of the look (or the camera): `read` gives what the control shows, `assign` stores
// what it sends, after any conversion, through the document's look (camera) edit with `key`.
template <typename T, typename Read, typename Assign>
Binding<T> lookBinding(LayoutBindings *owner, const char *key, Read read, Assign assign)
{
    // The key is converted once, then serves both the edit call and the returned binding.
    const QString text = QString::fromLatin1(key);
    // T(...) makes a value of its own, so a control never holds a reference into the look.
    return { [owner, read] { return T(read(owner->project().look)); },
        [owner, text, assign](const T &value) {
            // The document is looked up at the time of the edit, not when the binding is made;
            // with none, the value is dropped and the control's next read shows the old state
            // again.
            if (ProjectDocument *doc = owner->document())
                doc->editLook(text, [&](Look &look) { assign(look, value); });
        },
        text };
}

// The same scheme as lookBinding, but reading the project's camera style and writing through
// editCamera.
template <typename T, typename Read, typename Assign>
Binding<T> cameraBinding(LayoutBindings *owner, const char *key, Read read, Assign assign)
{
    const QString text = QString::fromLatin1(key);
    return { [owner, read] { return T(read(owner->project().camera)); },
        [owner, text, assign](const T &value) {
            if (ProjectDocument *doc = owner->document())
                doc->editCamera(text, [&](CameraStyle &camera) { assign(camera, value); });
        },
        text };
}

} // namespace

// Background.

const QList<BackgroundKind> &LayoutBindings::backgroundKinds()
{
    // The order must match backgroundKindTitles(): index 2 is the image kind here and "Image"
    // there.
    static const QList<BackgroundKind> kinds { BackgroundKind::solid, BackgroundKind::gradient,
        BackgroundKind::image, BackgroundKind::blur };
    return kinds;
}

QStringList LayoutBindings::backgroundKindTitles()
{
    return { QStringLiteral("Solid"), QStringLiteral("Gradient"), QStringLiteral("Image"),
        QStringLiteral("Blur") };
}

const QList<RGBA> &LayoutBindings::fromColors()
{
    static const QList<RGBA> colors { opaque("#16161D"), opaque("#2B2B33"), opaque("#3B2F7A"),
        opaque("#1E3A5F"), opaque("#0F3D33"), opaque("#EDEBE6") };
    return colors;
}

const QList<RGBA> &LayoutBindings::toColors()
{
    static const QList<RGBA> colors { opaque("#3B2F7A"), opaque("#7B61FF"), opaque("#1E3A5F"),
        opaque("#5A2A4A"), opaque("#0F3D33"), opaque("#D9D4CB") };
    return colors;
}

// The assignment touches the kind alone, so the colours, angle, blur and image path keep their
// values while another kind is selected.
Binding<BackgroundKind> LayoutBindings::backgroundKind()
{
    return lookBinding<BackgroundKind>(
        this, "look.bgkind", [](const Look &look) { return look.background.kind; },
        [](Look &look, const BackgroundKind &value) { look.background.kind = value; });
}

// One field serves both as the solid colour and as the gradient's start, so a change made in one
// mode carries over to the other.
Binding<RGBA> LayoutBindings::backgroundColor()
{
    return lookBinding<RGBA>(
        this, "look.c1", [](const Look &look) { return look.background.color; },
        [](Look &look, const RGBA &value) { look.background.color = value; });
}

Binding<RGBA> LayoutBindings::backgroundColor2()
{
    return lookBinding<RGBA>(
        this, "look.c2", [](const Look &look) { return look.background.color2; },
        [](Look &look, const RGBA &value) { look.background.color2 = value; });
}

Binding<double> LayoutBindings::angle()
{
    return lookBinding<double>(
        this, "look.angle", [](const Look &look) { return look.background.angle; },
        [](Look &look, const double &value) { look.background.angle = value; });
}

Binding<double> LayoutBindings::blur()
{
    return lookBinding<double>(
        this, "look.blur", [](const Look &look) { return look.background.blur; },
        [](Look &look, const double &value) { look.background.blur = value; });
}

// Just the last path component is shown: /pictures/sky.png reads "sky.png". The placeholder
// depends on the path being absent, not on whether the file exists.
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
    // Path and kind change in the same edit, so the picked image becomes the background at once,
    // whichever kind was selected before.
    m_document->mutate(std::nullopt, [&path](Project &p) {
        p.look.background.imagePath = path;
        p.look.background.kind = BackgroundKind::image;
    });
}

// Frame.

const QList<CanvasAspect> &LayoutBindings::canvasAspects()
{
    static const QList<CanvasAspect> aspects { CanvasAspect::wide, CanvasAspect::standard,
        CanvasAspect::square, CanvasAspect::vertical };
    return aspects;
}

QStringList LayoutBindings::canvasTitles()
{
    return { QStringLiteral("16:9"), QStringLiteral("4:3"), QStringLiteral("1:1"), QStringLiteral("9:16") };
}

// Written out by hand because the value comes from a method of the look and is stored through the
// document's setFillFrame, not by assigning a field.
Binding<bool> LayoutBindings::fillFrame()
{
    return { [this] { return project().look.fillFrame(); },
        [this](const bool &on) {
            if (m_document)
                m_document->setFillFrame(on);
        },
        QString() };
}

// The slider works in percent and the look in fractions: a stored 0.08 shows as 8, and moving to
// 20 stores 0.2. Both directions must use the same factor.
Binding<double> LayoutBindings::padding()
{
    return lookBinding<double>(
        this, "look.pad", [](const Look &look) { return look.padding * 100; },
        [](Look &look, const double &value) { look.padding = value / 100; });
}

// Stored and shown in the same unit, so no factor is applied, unlike padding and shadow.
Binding<double> LayoutBindings::corners()
{
    return lookBinding<double>(
        this, "look.corner", [](const Look &look) { return look.cornerRadius; },
        [](Look &look, const double &value) { look.cornerRadius = value; });
}

Binding<double> LayoutBindings::shadow()
{
    return lookBinding<double>(
        this, "look.shadow", [](const Look &look) { return look.shadow * 100; },
        [](Look &look, const double &value) { look.shadow = value / 100; });
}

// Goes through the document's setCanvasAspect instead of editLook, so whatever the document does
// on a canvas change is not bypassed.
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
    static const QList<CameraShape> shapes { CameraShape::circle, CameraShape::roundedSquare,
        CameraShape::rectangle };
    return shapes;
}

QStringList LayoutBindings::cameraShapeTitles()
{
    return { QStringLiteral("Circle"), QStringLiteral("Rounded"), QStringLiteral("Rectangle") };
}

const QList<CameraCorner> &LayoutBindings::cameraCorners()
{
    // The arrows in cameraCornerTitles() follow this order: "↙" at index 0 is bottomLeft and "↗"
    // at index 3 is topRight.
    static const QList<CameraCorner> corners { CameraCorner::bottomLeft, CameraCorner::bottomRight,
        CameraCorner::topLeft, CameraCorner::topRight };
    return corners;
}

QStringList LayoutBindings::cameraCornerTitles()
{
    return { QStringLiteral("↙"), QStringLiteral("↘"), QStringLiteral("↖"), QStringLiteral("↗") };
}

const QList<RGBA> &LayoutBindings::bubbleBorderColors()
{
    static const QList<RGBA> colors { opaque("#FFFFFF"), opaque("#7B61FF"), opaque("#1B1B22"),
        opaque("#EDEBE6") };
    return colors;
}

Binding<CameraShape> LayoutBindings::cameraShape()
{
    return cameraBinding<CameraShape>(
        this, "cam.shape", [](const CameraStyle &camera) { return camera.shape; },
        [](CameraStyle &camera, const CameraShape &value) { camera.shape = value; });
}

// Percent to fraction as for padding: the slider's ends 12 and 50 are stored as 0.12 and 0.5.
Binding<double> LayoutBindings::cameraSize()
{
    return cameraBinding<double>(
        this, "cam.size", [](const CameraStyle &camera) { return camera.size * 100; },
        [](CameraStyle &camera, const double &value) { camera.size = value / 100; });
}

Binding<CameraCorner> LayoutBindings::cameraCorner()
{
    return cameraBinding<CameraCorner>(
        this, "cam.corner", [](const CameraStyle &camera) { return camera.corner; },
        [](CameraStyle &camera, const CameraCorner &value) { camera.corner = value; });
}

Binding<double> LayoutBindings::border()
{
    return cameraBinding<double>(
        this, "cam.border", [](const CameraStyle &camera) { return camera.borderWidth; },
        [](CameraStyle &camera, const double &value) { camera.borderWidth = value; });
}

Binding<RGBA> LayoutBindings::borderColor()
{
    return cameraBinding<RGBA>(
        this, "cam.bcolor", [](const CameraStyle &camera) { return camera.borderColor; },
        [](CameraStyle &camera, const RGBA &value) { camera.borderColor = value; });
}

Binding<double> LayoutBindings::cameraShadow()
{
    return cameraBinding<double>(
        this, "cam.shadow", [](const CameraStyle &camera) { return camera.shadow * 100; },
        [](CameraStyle &camera, const double &value) { camera.shadow = value / 100; });
}

Binding<bool> LayoutBindings::mirror()
{
    return cameraBinding<bool>(
        this, "cam.mirror", [](const CameraStyle &camera) { return camera.mirror; },
        [](CameraStyle &camera, const bool &value) { camera.mirror = value; });
}

// The rectangle is replaced as a whole, so a caller that moves one edge must send the other edges
// too.
Binding<Rect> LayoutBindings::crop()
{
    return cameraBinding<Rect>(
        this, "cam.crop", [](const CameraStyle &camera) { return camera.crop; },
        [](CameraStyle &camera, const Rect &value) { camera.crop = value; });
}

// A border of width 0 has no visible colour, so the colour row is needed only above 0. The stored
// colour is kept meanwhile.
bool LayoutBindings::showsBorderColor() const
{
    return project().camera.borderWidth > 0;
}

void LayoutBindings::resetCrop()
{
    if (m_document)
        m_document->resetCameraCrop();
}

// Having no document counts as having no camera.
bool LayoutBindings::hasCamera() const
{
    return m_document && m_document->hasCamera();
}

// Gives nullopt both when the project has no main clip and when that clip has no camera file;
// callers can't tell the two apart.
std::optional<QString> LayoutBindings::cameraFile() const
{
    const std::optional<Clip> clip = project().mainClip();
    return clip ? clip->cameraFile : std::nullopt;
}

// Expects a value already scaled to percent, as the bindings give it: 35, not 0.35.
QString LayoutBindings::percentText(double value)
{
    return formatWhole(value, QStringLiteral("%"));
}

QString LayoutBindings::degreesText(double value)
{
    return formatWhole(value, QStringLiteral("°"));
}

} // namespace corvelle
