#pragma once

#include "app/inspector/inspector_page.h"
#include "app/inspector/layout_bindings.h"

#include <QPointer>

#include <functional>

class QHBoxLayout;
class QLabel;

namespace corvelle {

class AppState;
class Chips;
class ColorSwatchRow;
class CropEditor;
class RPNote;
class RPSlider;
class RPToggle;
class StyledButton;

// The inspector's Layout tab: Presets, Background, Frame and Bubble, every control through
// LayoutBindings.
class LayoutTab : public InspectorPage {
    Q_OBJECT

public:
    // Asks for one image file and calls `chosen` with its path; never calls it on cancel. The default
    // opens a window-modal, non-native QFileDialog with open() (no nested event loop).
    using ImageChooser
        = std::function<void(QWidget *parent, std::function<void(const QString &path)> chosen)>;
    // Opens (or brings forward) the presets window; set by the application, which knows the windows.
    using PresetsOpener = std::function<void(AppState &app)>;

    explicit LayoutTab(AppState &app, QWidget *parent = nullptr);

    static void setImageChooser(ImageChooser chooser);
    static void setPresetsOpener(PresetsOpener opener);

    void setDocument(ProjectDocument *document) override;
    void refresh() override;

    LayoutBindings &bindings() { return m_bindings; }
    void chooseBackgroundImage();
    void openPresetsWindow();

    // For tests and the harness.
    Chips *backgroundChips() const { return m_kind; }
    ColorSwatchRow *solidRow() const { return m_solid; }
    QWidget *gradientControls() const { return m_gradient; }
    ColorSwatchRow *fromRow() const { return m_from; }
    ColorSwatchRow *toRow() const { return m_to; }
    RPSlider *angleSlider() const { return m_angle; }
    QWidget *imageRow() const { return m_imageRow; }
    QLabel *imageLabel() const { return m_imageName; }
    StyledButton *chooseButton() const { return m_choose; }
    RPSlider *blurSlider() const { return m_blur; }
    RPToggle *fillFrameToggle() const { return m_fill; }
    RPSlider *paddingSlider() const { return m_padding; }
    RPSlider *cornersSlider() const { return m_corners; }
    RPSlider *shadowSlider() const { return m_shadow; }
    Chips *canvasChips() const { return m_canvas; }
    RPNote *noCameraNote() const { return m_noCamera; }
    RPSlider *bubbleSizeSlider() const { return m_bubbleSize; }
    RPSlider *borderSlider() const { return m_border; }
    ColorSwatchRow *borderColorRow() const { return m_borderColor; }
    CropEditor *cropEditor() const { return m_crop; }
    StyledButton *resetCropButton() const { return m_reset; }
    QList<QWidget *> presetButtons() const { return m_presetButtons; }

private:
    void rebuildPresets();

    AppState &m_app;
    LayoutBindings m_bindings;
    QPointer<ProjectDocument> m_document;
    QHBoxLayout *m_presetRow;
    QList<QWidget *> m_presetButtons;
    Chips *m_kind;
    ColorSwatchRow *m_solid;
    QWidget *m_gradient;
    ColorSwatchRow *m_from;
    ColorSwatchRow *m_to;
    RPSlider *m_angle;
    QWidget *m_imageRow;
    QLabel *m_imageName;
    StyledButton *m_choose;
    RPSlider *m_blur;
    RPToggle *m_fill;
    RPSlider *m_padding;
    RPSlider *m_corners;
    RPSlider *m_shadow;
    Chips *m_canvas;
    RPNote *m_noCamera;
    Chips *m_shape;
    RPSlider *m_bubbleSize;
    Chips *m_corner;
    RPSlider *m_border;
    ColorSwatchRow *m_borderColor;
    RPSlider *m_bubbleShadow;
    RPToggle *m_mirror;
    StyledButton *m_reset;
    CropEditor *m_crop;
};

} // namespace corvelle
