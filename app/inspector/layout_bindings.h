#pragma once

#include "app/ui/binding.h"
#include "core/model/project.h"
#include "core/storage/look_preset.h"

#include <QPointer>
#include <QStringList>

#include <optional>

namespace corvelle {

class ProjectDocument;

// The Layout tab between its controls and the open project, as OverlaysBindings is for the Overlays
// tab: per control a getter from the project and a setter through one document edit with its key.
// Applying a preset, choosing an image, "Fill frame" and the canvas chips pass no key.
class LayoutBindings {
public:
    explicit LayoutBindings(ProjectDocument *document = nullptr);

    void setDocument(ProjectDocument *document);
    ProjectDocument *document() const { return m_document; }
    const Project &project() const;

    // Presets: the preset's look, camera and cursor, keeping the project's canvas, crop and default
    // layout; one undo step of its own.
    void applyPreset(const LookPreset &preset);

    // Background.
    static const QList<BackgroundKind> &backgroundKinds();
    static QStringList backgroundKindTitles();
    static const QList<RGBA> &fromColors();
    static const QList<RGBA> &toColors();
    Binding<BackgroundKind> backgroundKind();
    Binding<RGBA> backgroundColor();
    Binding<RGBA> backgroundColor2();
    Binding<double> angle(); // 0 … 360 degrees
    Binding<double> blur(); // 10 … 140
    // The image's file name, or "No image chosen".
    QString imageLabel() const;
    // The chosen file's absolute path and the image kind, one undo step without a key.
    void setBackgroundImage(const QString &path);

    // Frame.
    static const QList<CanvasAspect> &canvasAspects();
    static QStringList canvasTitles();
    Binding<bool> fillFrame();
    Binding<double> padding(); // 0 … 20, the stored fraction × 100
    Binding<double> corners(); // 0 … 48
    Binding<double> shadow(); // 0 … 100, × 100
    Binding<CanvasAspect> canvas();

    // Bubble.
    static const QList<CameraShape> &cameraShapes();
    static QStringList cameraShapeTitles();
    static const QList<CameraCorner> &cameraCorners();
    static QStringList cameraCornerTitles();
    static const QList<RGBA> &bubbleBorderColors();
    Binding<CameraShape> cameraShape();
    Binding<double> cameraSize(); // 12 … 50, × 100
    Binding<CameraCorner> cameraCorner();
    Binding<double> border(); // 0 … 12
    Binding<RGBA> borderColor();
    bool showsBorderColor() const;
    Binding<double> cameraShadow(); // 0 … 100, × 100
    Binding<bool> mirror();
    Binding<Rect> crop();
    void resetCrop();
    bool hasCamera() const;
    std::optional<QString> cameraFile() const;

    static QString percentText(double value);
    static QString degreesText(double value);

private:
    QPointer<ProjectDocument> m_document;
};

} // namespace corvelle
