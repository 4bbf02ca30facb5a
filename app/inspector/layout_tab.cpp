/*
 * Builds the Layout page once, with its Presets, Background, Frame and Bubble sections, and
 * afterwards only rereads values into the existing controls. A control writes through its binding
 * into the document, whose projectChanged signal calls refresh(), which updates the controls and
 * decides which rows are visible. The preset strip runs on its own path: it is rebuilt from
 * AppState when the presets change. setDocument() moves the bindings, the signal connection and
 * the crop editor to another project, and the order of its steps matters. Two file-wide hooks
 * supply the image chooser and the presets window.
 */
#include "app/inspector/layout_tab.h"

#include "app/document/project_document.h"
#include "app/inspector/crop_editor.h"
#include "app/inspector/overlays_bindings.h"
#include "app/state/app_state.h"
#include "app/ui/chips.h"
#include "app/ui/color_swatch_row.h"
#include "app/ui/note_target.h"
#include "app/ui/palette.h"
#include "app/ui/preset_swatch.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/rp_button_style.h"
#include "app/ui/rp_note.h"
#include "app/ui/rp_row.h"
#include "app/ui/rp_section.h"
#include "app/ui/rp_slider.h"
#include "app/ui/rp_toggle.h"
#include "app/ui/theme.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace corvelle {

namespace {

// Shared by every LayoutTab in the process, since the setters are not tied to an instance. An
// empty chooser means the built-in file dialog; an empty opener means that "Manage presets…" does
// nothing.
LayoutTab::ImageChooser g_chooser;
LayoutTab::PresetsOpener g_presetsOpener;

const QColor swatchBorder(0x3A, 0x3A, 0x44);
// Used for the button, its painting and the height of the strip around it, so all three change
// together.
constexpr double swatchWidth = 76;
constexpr double swatchHeight = 44;

// Chips deal in indexes, the bindings in values. The getter looks up the current value's position
// in the options and the setter goes back from position to value, so titles and options must have
// the same order and length. With the image kind selected, for instance, the getter gives 2 and
// the "Image" chip is lit. The options and the binding are captured by value, because the lambdas
// outlive this call.
template <typename T> Chips *makeChips(const QStringList &titles, const QList<T> &options, Binding<T> binding)
{
    return new Chips(
        titles, [binding, options] { return indexOf(options, binding.get()); },
        [binding, options](int i) {
            // An index outside the options is ignored instead of reading past the list.
            if (i >= 0 && i < options.size())
                binding.set(options[i]);
        });
}

// 12-px medium in textSecondary.
QLabel *styledSmall(QLabel *label)
{
    label->setFont(Theme::labelFont());
    // The palette is copied, changed in one role and set back, which leaves the label's other
    // colours alone.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Palette::textSecondary());
    label->setPalette(palette);
    return label;
}

QLabel *smallLabel(const QString &text)
{
    return styledSmall(new QLabel(text));
}

// The image row's file name: one line, cut in the middle when it does not fit.
class MiddleElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // The text is shortened at each paint for the current width, so text() keeps the full name and
    // widening the panel brings the hidden part back.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            QFontMetricsF(font()).elidedText(text(), Qt::ElideMiddle, width()));
    }
};

// A preset's button: its swatch (76 × 44, radius 7, #3A3A44 border) over its name.
class PresetButton : public QWidget {
public:
    PresetButton(const LookPreset &preset, std::function<void()> clicked)
        : m_preset(preset)
        , m_clicked(std::move(clicked))
    {
        // The height is the swatch, a gap of 4 and the font's height rounded up, so a fractional
        // font height never cuts off the name. The strip in the LayoutTab constructor uses the
        // same sum.
        setFixedSize(int(swatchWidth), int(swatchHeight + 4 + std::ceil(QFontMetricsF(font()).height())));
        setToolTip(QString());
    }
    // Hides QWidget::font(), so measuring and painting in this class use this font whatever is set
    // on the widget. Being static, it can also be used before a button exists.
    static QFont font() { return Theme::font(11); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QRectF swatch(0, 0, swatchWidth, swatchHeight);
        painter.save();
        // The clip rounds the swatch's corners. It is undone before the border and the name are
        // drawn, since the name lies outside it and would vanish.
        painter.setClipPath(RoundedShape::path(swatch, 7));
        PresetSwatch::paint(painter, swatch, m_preset);
        painter.restore();
        RoundedShape::border(painter, swatch, 7, swatchBorder);
        painter.setFont(font());
        painter.setPen(Palette::textFaint());
        painter.drawText(QRectF(0, swatchHeight + 4, swatchWidth, height() - swatchHeight - 4),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            QFontMetricsF(font()).elidedText(m_preset.name, Qt::ElideRight, swatchWidth));
    }
    // A press with another button clears the flag, so only a left press can lead to a click.
    void mousePressEvent(QMouseEvent *event) override { m_down = event->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release must also fall inside the button, so dragging off before letting go cancels
        // the click.
        if (m_down && rect().contains(event->position().toPoint()))
            m_clicked();
        // Runs after the callback and touches the button, which therefore must not be deleted
        // directly from within it; rebuildPresets() uses deleteLater for its buttons.
        m_down = false;
    }

private:
    // A copy of its own, so painting doesn't depend on AppState's list staying unchanged.
    LookPreset m_preset;
    std::function<void()> m_clicked;
    bool m_down = false;
};

// Returns as soon as the dialog is on screen. The choice arrives later through `chosen`, which is
// not called at all if the user cancels.
void defaultChooser(QWidget *parent, std::function<void(const QString &)> chosen)
{
    auto *dialog = new QFileDialog(parent ? parent->window() : nullptr);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setWindowModality(Qt::WindowModal);
    // Nothing else keeps the pointer, so the dialog frees itself when it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QStringList patterns;
    // The filter follows the image formats this Qt installation can read: with png and jpg it
    // becomes "Images (*.png *.jpg)".
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    dialog->setNameFilter(QStringLiteral("Images (%1)").arg(patterns.join(u' ')));
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString &path) {
        if (!path.isEmpty())
            chosen(path);
    });
    dialog->open();
}

} // namespace

// Replaces the chooser for all tabs at once; passing an empty function brings back the built-in
// dialog.
void LayoutTab::setImageChooser(ImageChooser chooser)
{
    g_chooser = std::move(chooser);
}

void LayoutTab::setPresetsOpener(PresetsOpener opener)
{
    g_presetsOpener = std::move(opener);
}

// No document is set yet, so the controls first show the blank project. Their bindings refer to
// m_bindings, a member, and so need no rebuilding when a document arrives. Widgets created without
// a parent get one when their layout or section takes them in.
LayoutTab::LayoutTab(AppState &app, QWidget *parent)
    : InspectorPage(parent)
    , m_app(app)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(sectionSpacing);

    // Presets.
    auto *presets = new RPSection(QStringLiteral("Presets"));
    ShellNav::setNoteTarget(presets, QStringLiteral("inspector.look.presets"));
    auto *strip = new QScrollArea;
    strip->setFrameShape(QFrame::NoFrame);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the content widget follow its layout's size as buttons come and go; otherwise it would
    // keep the size it had when it was put into the strip.
    strip->setWidgetResizable(true);
    strip->viewport()->setAutoFillBackground(false);
    auto *stripContent = new QWidget;
    m_presetRow = new QHBoxLayout(stripContent);
    m_presetRow->setContentsMargins(0, 0, 0, 0);
    m_presetRow->setSpacing(6);
    m_presetRow->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    strip->setWidget(stripContent);
    // Must come after setWidget, which switches the content's background filling on; done earlier,
    // it would be overridden and the strip would cover the panel's background.
    stripContent->setAutoFillBackground(false);
    // The same sum as PresetButton's height. With both scroll bars off, a smaller value would cut
    // off the names.
    strip->setFixedHeight(int(swatchHeight + 4 + std::ceil(QFontMetricsF(PresetButton::font()).height())));
    presets->addWidget(strip);
    auto *manage = new StyledButton(accentTextButtonStyle(), QStringLiteral("Manage presets…"));
    connect(manage, &QAbstractButton::clicked, this, &LayoutTab::openPresetsWindow);
    auto *manageRow = new QWidget;
    auto *manageLayout = new QHBoxLayout(manageRow);
    manageLayout->setContentsMargins(0, 0, 0, 0);
    manageLayout->addWidget(manage);
    manageLayout->addStretch(1);
    presets->addWidget(manageRow);
    column->addWidget(presets);

    // Background.
    auto *background = new RPSection(QStringLiteral("Background"));
    ShellNav::setNoteTarget(background, QStringLiteral("inspector.look.background"));
    m_kind = makeChips(LayoutBindings::backgroundKindTitles(), LayoutBindings::backgroundKinds(),
        m_bindings.backgroundKind());
    background->addWidget(m_kind);
    // Bound to the same colour as the gradient's "From" row below; only one of the two is shown at
    // a time.
    m_solid = new ColorSwatchRow(LayoutBindings::fromColors(), m_bindings.backgroundColor());
    background->addWidget(m_solid);
    // The gradient's controls share one container, so refresh() shows or hides them with a single
    // call.
    m_gradient = new QWidget;
    auto *gradient = new QVBoxLayout(m_gradient);
    gradient->setContentsMargins(0, 0, 0, 0);
    gradient->setSpacing(int(RPSection::spacing));
    gradient->addWidget(smallLabel(QStringLiteral("From")));
    m_from = new ColorSwatchRow(LayoutBindings::fromColors(), m_bindings.backgroundColor());
    gradient->addWidget(m_from);
    gradient->addWidget(smallLabel(QStringLiteral("To")));
    m_to = new ColorSwatchRow(LayoutBindings::toColors(), m_bindings.backgroundColor2());
    gradient->addWidget(m_to);
    m_angle = new RPSlider(QStringLiteral("Angle"), 0, 360, &LayoutBindings::degreesText);
    m_angle->setBinding(m_bindings.angle());
    gradient->addWidget(m_angle);
    background->addWidget(m_gradient);
    m_imageRow = new QWidget;
    auto *image = new QHBoxLayout(m_imageRow);
    image->setContentsMargins(0, 0, 0, 0);
    m_imageName = styledSmall(new MiddleElidedLabel);
    // The name's length no longer counts towards the row's width, so a long file name is elided
    // instead of pushing the inspector wider.
    m_imageName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    image->addWidget(m_imageName, 1);
    m_choose = new StyledButton(std::make_shared<RPButtonStyle>(), QStringLiteral("Choose…"));
    connect(m_choose, &QAbstractButton::clicked, this, &LayoutTab::chooseBackgroundImage);
    image->addWidget(m_choose);
    background->addWidget(m_imageRow);
    m_blur = new RPSlider(QStringLiteral("Blur"), 10, 140);
    m_blur->setBinding(m_bindings.blur());
    background->addWidget(m_blur);
    column->addWidget(background);

    // Frame.
    auto *frame = new RPSection(QStringLiteral("Frame"));
    ShellNav::setNoteTarget(frame, QStringLiteral("inspector.look.frame"));
    m_fill = new RPToggle(QStringLiteral("Fill frame"),
        QStringLiteral("Crop the screen to fill the video, following your cursor"));
    m_fill->setBinding(m_bindings.fillFrame());
    frame->addWidget(m_fill);
    // The range is in percent, matching the binding's factor of 100: the right end, 20, is stored
    // as 0.2.
    m_padding = new RPSlider(QStringLiteral("Padding"), 0, 20, &LayoutBindings::percentText);
    m_padding->setBinding(m_bindings.padding());
    m_padding->setObjectName(QStringLiteral("padding")); // found by the end-to-end benchmark
    frame->addWidget(m_padding);
    m_corners = new RPSlider(QStringLiteral("Corners"), 0, 48);
    m_corners->setBinding(m_bindings.corners());
    frame->addWidget(m_corners);
    m_shadow = new RPSlider(QStringLiteral("Shadow"), 0, 100, &LayoutBindings::percentText);
    m_shadow->setBinding(m_bindings.shadow());
    frame->addWidget(m_shadow);
    m_canvas
        = makeChips(LayoutBindings::canvasTitles(), LayoutBindings::canvasAspects(), m_bindings.canvas());
    frame->addWidget(new RPRow(QStringLiteral("Canvas"), m_canvas));
    column->addWidget(frame);

    // Bubble.
    auto *bubble = new RPSection(QStringLiteral("Bubble"));
    ShellNav::setNoteTarget(bubble, QStringLiteral("inspector.camera.bubble"));
    // Only this note depends on the camera. The controls below stay usable without one and still
    // edit the project's camera style.
    m_noCamera = new RPNote(QStringLiteral(
        "This recording has no camera track. The bubble applies when you record with a camera."));
    bubble->addWidget(m_noCamera);
    m_shape = makeChips(
        LayoutBindings::cameraShapeTitles(), LayoutBindings::cameraShapes(), m_bindings.cameraShape());
    bubble->addWidget(m_shape);
    m_bubbleSize = new RPSlider(QStringLiteral("Size"), 12, 50, &LayoutBindings::percentText);
    m_bubbleSize->setBinding(m_bindings.cameraSize());
    bubble->addWidget(m_bubbleSize);
    m_corner = makeChips(
        LayoutBindings::cameraCornerTitles(), LayoutBindings::cameraCorners(), m_bindings.cameraCorner());
    bubble->addWidget(new RPRow(QStringLiteral("Position"), m_corner));
    m_border = new RPSlider(QStringLiteral("Border"), 0, 12);
    m_border->setBinding(m_bindings.border());
    bubble->addWidget(m_border);
    m_borderColor = new ColorSwatchRow(LayoutBindings::bubbleBorderColors(), m_bindings.borderColor());
    bubble->addWidget(m_borderColor);
    m_bubbleShadow = new RPSlider(QStringLiteral("Shadow"), 0, 100, &LayoutBindings::percentText);
    m_bubbleShadow->setBinding(m_bindings.cameraShadow());
    bubble->addWidget(m_bubbleShadow);
    m_mirror = new RPToggle(QStringLiteral("Mirror"));
    m_mirror->setBinding(m_bindings.mirror());
    bubble->addWidget(m_mirror);
    auto *cropHeader = new QWidget;
    auto *header = new QHBoxLayout(cropHeader);
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(smallLabel(QStringLiteral("Camera crop")));
    header->addStretch(1);
    m_reset = new StyledButton(accentTextButtonStyle(), QStringLiteral("Reset"));
    // Goes through the bindings, so it acts on the document that is current at the click and does
    // nothing without one.
    connect(m_reset, &QAbstractButton::clicked, this, [this] { m_bindings.resetCrop(); });
    header->addWidget(m_reset);
    bubble->addWidget(cropHeader);
    m_crop = new CropEditor;
    m_crop->setBinding(m_bindings.crop());
    bubble->addWidget(m_crop);
    bubble->addWidget(
        new RPNote(QStringLiteral("Drag to frame your face. The crop takes the bubble’s shape.")));
    column->addWidget(bubble);
    column->addStretch(1);

    // The signal covers later changes only, so the strip is filled once by hand right after. The
    // closing refresh() then sets the initial values and row visibility.
    connect(&m_app, &AppState::presetsChanged, this, &LayoutTab::rebuildPresets);
    rebuildPresets();
    refresh();
}

void LayoutTab::rebuildPresets()
{
    // Hiding takes the old buttons out of view and out of the layout at once, while deleteLater
    // waits for the event loop, so a button whose click is still being handled is not destroyed
    // under its own handler.
    for (QWidget *button : std::as_const(m_presetButtons)) {
        button->hide();
        button->deleteLater();
    }
    // Drops the pointers already handed to deleteLater, so the next rebuild cannot touch them
    // again.
    m_presetButtons.clear();
    for (const LookPreset &preset : m_app.presets()) {
        // The preset is captured by value, because the loop's reference may no longer hold once
        // AppState's list changes, while the click comes much later.
        auto *button = new PresetButton(preset, [this, preset] { m_bindings.applyPreset(preset); });
        m_presetRow->addWidget(button);
        m_presetButtons.append(button);
    }
}

void LayoutTab::setDocument(ProjectDocument *document)
{
    if (document == m_document)
        return;
    // Without this, edits in the previous document would go on refreshing a tab that now shows
    // another one.
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = document;
    // Has to precede setSource and refresh() below, as both read the camera file or the values
    // through the bindings.
    m_bindings.setDocument(document);
    if (document)
        connect(document, &ProjectDocument::projectChanged, this, &LayoutTab::refresh);
    // Also runs for a null document, handing over an empty bundle. refresh() leaves the source
    // alone in that case, so this is where the old recording's source is replaced.
    m_crop->setSource(document ? document->bundle() : ProjectBundle(), m_bindings.cameraFile());
    refresh();
}

// Rereads every control instead of tracking what changed, since projectChanged is handled the same
// way for each edit. It writes nothing to the project, so it doesn't set off another round.
void LayoutTab::refresh()
{
    const BackgroundKind kind = m_bindings.backgroundKind().get();
    m_kind->refresh();
    // The four visibility tests in this method compare the same kind, so at most one group shows.
    // After an image is chosen, for example, the kind is image: the file row appears and the
    // solid, gradient and blur controls are hidden.
    m_solid->setVisible(kind == BackgroundKind::solid);
    m_solid->refresh();
    m_gradient->setVisible(kind == BackgroundKind::gradient);
    m_from->refresh();
    m_to->refresh();
    m_angle->refresh();
    m_imageRow->setVisible(kind == BackgroundKind::image);
    m_imageName->setText(m_bindings.imageLabel());
    m_blur->setVisible(kind == BackgroundKind::blur);
    m_blur->refresh();
    m_fill->refresh();
    m_padding->refresh();
    m_corners->refresh();
    m_shadow->refresh();
    m_canvas->refresh();
    m_noCamera->setVisible(!m_bindings.hasCamera());
    m_shape->refresh();
    m_bubbleSize->refresh();
    m_corner->refresh();
    m_border->refresh();
    // Dragging "Border" down to 0 removes the colour row, and any width above 0 brings it back.
    m_borderColor->setVisible(m_bindings.showsBorderColor());
    m_borderColor->refresh();
    m_bubbleShadow->refresh();
    m_mirror->refresh();
    m_crop->setShape(m_bindings.cameraShape().get());
    // Repeated on each change because an edit can alter the main clip and with it the camera file.
    if (m_document)
        m_crop->setSource(m_document->bundle(), m_bindings.cameraFile());
    m_crop->refresh();
}

void LayoutTab::chooseBackgroundImage()
{
    // The choice may arrive long after this method has returned, when the tab may be gone; the
    // QPointer then reads null and the path is dropped. If the document was switched meanwhile,
    // the image goes to the one current at that moment.
    QPointer<LayoutTab> self(this);
    auto chosen = [self](const QString &path) {
        if (self)
            self->m_bindings.setBackgroundImage(path);
    };
    if (g_chooser)
        g_chooser(this, chosen);
    else
        defaultChooser(this, chosen);
}

void LayoutTab::openPresetsWindow()
{
    if (g_presetsOpener)
        g_presetsOpener(m_app);
}

} // namespace corvelle
