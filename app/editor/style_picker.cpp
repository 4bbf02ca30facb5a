/*
 * Draws the strip of style buttons and turns a click or an uploaded SVG into a pending callout.
 * Its state lives outside the widget: ProduceUI holds the open tool, the SVG error flag and its
 * reason, and the document holds the styles. Click handlers write there, the change signals lead
 * to refresh(), and refresh() decides which buttons and which of the two faces show. follow() has
 * to run when the document is swapped, so that the picker listens to the styles of the current
 * one.
 */
#include "app/editor/style_picker.h"

#include "app/document/project_document.h"
#include "app/state/app_state.h"
#include "app/state/produce_ui.h"
#include "app/ui/accent_compact_button_style.h"
#include "app/ui/shape_glyph.h"
#include "app/ui/styled_button.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"
#include "core/render/svg_shape.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corvelle {

namespace {

const QColor mainFill(0x1B, 0x1B, 0x21);
const QColor errorFill(0x2A, 0x16, 0x19);
const QColor buttonFill(0x2A, 0x2A, 0x33);
const QColor buttonText(0xE6, 0xE6, 0xEA);
const QColor dividerFill(0x34, 0x34, 0x3E);
const QColor errorSymbol(0xFF, 0x8A, 0x94);
const QColor errorBody(0xB4, 0xB4, 0xBF);
constexpr double cornerRadius = 9; // the popover's content corners
constexpr int errorWidth = 260;
const QString fileRefusedText
    = QStringLiteral("It may have scripts or images inside. Save it as a plain SVG and try again.");

// "the SVG checker … (install it with corvelle)" as a sentence of its own.
QString sentence(const QString &clause)
{
    // An empty clause stays empty, so errorText() can put the standard refusal text in its place
    // instead of a lone full stop.
    if (clause.isEmpty())
        return clause;
    // Only the first letter changes: "the checker is missing" becomes "The checker is missing."
    return clause.left(1).toUpper() + clause.mid(1) + QLatin1Char('.');
}

QString defaultChooser(QWidget *parent)
{
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Choose an SVG to use as a shape"), QString(),
        QStringLiteral("SVG images (*.svg)"));
}

// Holds the one chooser shared by all pickers, returned by reference so that setFileChooser() can
// replace it.
StylePicker::FileChooser &chooser()
{
    static StylePicker::FileChooser current = defaultChooser;
    return current;
}

// The picker's one button look: 13-pt semibold on one line, padded 12, 30 high, on a 7-radius fill.
class PickerButtonStyle : public ButtonStyle {
public:
    QFont font() const override { return Theme::font(13, QFont::DemiBold); }
    QColor foreground(const ButtonState &) const override { return buttonText; }
    // The height ignores the label, so text and glyph buttons line up in the row; a label 60 wide
    // gives a frame of 84 x 30.
    QSizeF frameSize(const QSizeF &label) const override { return { label.width() + 24, 30 }; }
    void paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &) const override
    {
        painter.setPen(Qt::NoPen);
        painter.setBrush(buttonFill);
        painter.drawRoundedRect(frame, 7, 7);
    }
    double opacity(const ButtonState &state) const override { return state.pressed ? 0.7 : 1; }
};

// An action symbol after its title: 11-pt semibold, 7 apart.
ButtonLabel actionLabel(const QString &title, const QString &symbol)
{
    return ButtonLabel { title, LabelIcon::symbol(symbol, 11), 7 };
}

// The shape's glyph at its own 44 x 22 size. It takes that room in the label too: centred on a 14 x 12
// frame it would run 15 pt over the style's name on each side.
LabelIcon glyphIcon(ShapeKind kind)
{
    LabelIcon icon;
    icon.size = QSizeF(ShapeGlyph::width, ShapeGlyph::height);
    // The colour handed in is ignored. The fixed one, 230, 230, 234, equals buttonText (E6, E6,
    // EA), so the glyph matches the name beside it; a change to one needs the same change to the
    // other.
    icon.paint = [kind](QPainter &painter, const QRectF &rect, const QColor &) {
        // Half the glyph's size is taken from the centre to get its top-left corner: in a rect
        // centred on (30, 15) it starts at (8, 4).
        const QPointF origin = rect.center() - QPointF(ShapeGlyph::width / 2, ShapeGlyph::height / 2);
        ShapeGlyph::paint(painter, origin, kind, RGBA(230 / 255.0, 230 / 255.0, 234 / 255.0, 1));
    };
    return icon;
}

class Divider : public QWidget {
public:
    explicit Divider(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(5, 20); // the bar and 2 on each side
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(2, 0, 1, 20), dividerFill);
    }
};

QLabel *symbolLabel(const QString &name, double side, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    const double ratio = qApp->devicePixelRatio();
    QPixmap pixmap = QPixmap::fromImage(Symbols::image(name, side, color, ratio));
    // Tagging the pixmap with the screen's ratio makes Qt lay it out in logical units, so at a
    // ratio of 2 a 26-pixel image takes 13 points of room.
    pixmap.setDevicePixelRatio(ratio);
    label->setPixmap(pixmap);
    label->setFixedSize(int(std::ceil(side)), int(std::ceil(side)));
    return label;
}

} // namespace

// An empty function brings the file dialog back. The parameter hides the function of the same
// name, hence the qualified call.
void StylePicker::setFileChooser(FileChooser chooser)
{
    ::corvelle::chooser() = chooser ? std::move(chooser) : FileChooser(defaultChooser);
}

// Builds both faces once and leaves it to refresh() to show one of them. The closing follow()
// makes the first refresh(), so it has to come after all the widgets exist.
StylePicker::StylePicker(AppState &app, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // Keeps the strip at the size of its visible content: the layout resizes it when refresh()
    // swaps faces or shows other buttons.
    stack->setSizeConstraint(QLayout::SetFixedSize);

    // Main face.
    m_main = new QWidget(this);
    auto *row = new QHBoxLayout(m_main);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(6);
    const auto look = std::make_shared<PickerButtonStyle>();
    m_divider = new Divider(m_main);
    m_editStyles = new StyledButton(look, actionLabel(QStringLiteral("Edit styles"), QStringLiteral("pencil")), m_main);
    m_upload = new StyledButton(look, actionLabel(QStringLiteral("Upload SVG"), QStringLiteral("arrow.up.to.line")), m_main);
    // These three go in first; styleButton() later inserts the style buttons ahead of them.
    for (QWidget *widget : QList<QWidget *> { m_divider, m_editStyles, m_upload })
        row->addWidget(widget, 0, Qt::AlignVCenter);
    stack->addWidget(m_main);

    // Error face.
    m_error = new QWidget(this);
    m_error->setFixedWidth(errorWidth);
    auto *column = new QVBoxLayout(m_error);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto *title = new QLabel(QStringLiteral("That SVG couldn\u2019t be used"), m_error);
    title->setFont(Theme::font(13, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: white;"));
    titleRow->addWidget(title, 0, Qt::AlignVCenter);
    titleRow->addWidget(symbolLabel(QStringLiteral("exclamationmark.circle"), 13, errorSymbol, m_error), 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    m_errorBody = new QLabel(fileRefusedText, m_error);
    m_errorBody->setFont(Theme::font(12));
    m_errorBody->setStyleSheet(QStringLiteral("color: %1;").arg(errorBody.name()));
    m_errorBody->setWordWrap(true);
    column->addWidget(m_errorBody);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_chooseAnother = new StyledButton(std::make_shared<AccentCompactButtonStyle>(),
        ButtonLabel { QStringLiteral("Choose another file"), LabelIcon::symbol(QStringLiteral("square.and.arrow.up"), 12), 6 },
        m_error);
    actions->addWidget(m_chooseAnother);
    column->addLayout(actions);
    stack->addWidget(m_error);

    connect(m_editStyles, &QAbstractButton::clicked, this, [this] {
        m_app.ui().setStylePicker(std::nullopt);
        m_app.setInspectorTab(InspectorTab::overlays);
    });
    connect(m_upload, &QAbstractButton::clicked, this, &StylePicker::uploadSVG);
    // The error is cleared before the dialog opens, so cancelling it leaves the normal face
    // showing and not the old refusal.
    connect(m_chooseAnother, &QAbstractButton::clicked, this, [this] {
        m_app.ui().setSvgError(false);
        uploadSVG();
    });

    ProduceUI &ui = m_app.ui();
    connect(&ui, &ProduceUI::stylePickerChanged, this, &StylePicker::refresh);
    connect(&ui, &ProduceUI::svgErrorChanged, this, &StylePicker::refresh);
    connect(&ui, &ProduceUI::svgErrorReasonChanged, this, &StylePicker::refresh);
    connect(&m_app, &AppState::documentChanged, this, &StylePicker::follow);
    follow();
}

// Moves the projectChanged connection from the previous document to the current one, so that a
// former document no longer refreshes the picker. On the first call the handle is empty and
// disconnect() does nothing.
void StylePicker::follow()
{
    disconnect(m_projectConnection);
    m_doc = m_app.document();
    if (m_doc)
        m_projectConnection = connect(m_doc, &ProjectDocument::projectChanged, this, &StylePicker::refresh);
    refresh();
}

// Grows the pool until it holds the index, so buttons are reused when styles come and go. The
// index must not be negative.
StyledButton *StylePicker::styleButton(qsizetype index)
{
    while (m_styleButtons.size() <= index) {
        auto *button = new StyledButton(std::make_shared<PickerButtonStyle>(), QString(), m_main);
        // The pool size is both the button's index and its place in the row, because pool buttons
        // fill the front of the layout: with two there, the third goes to position 2, just before
        // the divider.
        const qsizetype at = m_styleButtons.size();
        static_cast<QHBoxLayout *>(m_main->layout())->insertWidget(int(at), button, 0, Qt::AlignVCenter);
        // The handler keeps the position, not the style's id, and looks the id up when clicked,
        // since the same button can stand for another style after a refresh.
        connect(button, &QAbstractButton::clicked, this, [this, at] {
            if (at < m_styleIDs.size())
                chooseStyle(m_styleIDs[at]);
        });
        m_styleButtons.append(button);
    }
    return m_styleButtons[index];
}

// Rebuilds the labels and m_styleIDs together, so that entry i of both belongs to button i; the
// click handlers rely on that. With no document both stay empty and the whole pool is hidden.
void StylePicker::refresh()
{
    const ProduceUI &ui = m_app.ui();
    const bool error = ui.svgError();
    // Anything but the Shape tool, a closed picker included, is treated as text.
    const bool shapes = ui.stylePicker() == CalloutTool::shape;

    QList<ButtonLabel> labels;
    m_styleIDs.clear();
    if (m_doc) {
        const Edits &edits = m_doc->project().edits;
        if (shapes) {
            for (const ShapeStyleDef &style : edits.shapeStyles) {
                labels.append(ButtonLabel { style.name, glyphIcon(style.shape), 7 });
                m_styleIDs.append(style.id);
            }
        } else {
            for (const TextStyleDef &style : edits.textStyles) {
                labels.append(ButtonLabel { style.name, {}, 0 });
                m_styleIDs.append(style.id);
            }
        }
    }
    for (qsizetype i = 0; i < labels.size(); ++i) {
        StyledButton *button = styleButton(i);
        const ButtonLabel &label = labels[i];
        // A glyph label has no comparable value, so shape buttons are relabelled on every refresh.
        if (shapes || button->label().title != label.title || !button->label().icon.isNull())
            button->setLabel(label);
        button->show();
    }
    // With five pooled buttons and three styles, buttons 3 and 4 are hidden and wait for reuse.
    for (qsizetype i = labels.size(); i < m_styleButtons.size(); ++i)
        m_styleButtons[i]->hide();
    m_upload->setVisible(shapes);

    if (m_errorBody->text() != errorText())
        m_errorBody->setText(errorText());
    m_main->setVisible(!error);
    m_error->setVisible(error);
    // The background colour depends on the face, so the strip itself needs a repaint too.
    update();
}

void StylePicker::chooseStyle(const QUuid &id)
{
    ProduceUI &ui = m_app.ui();
    ui.setSvgError(false);
    // The tool is read from the picker's state, so this has to come before that state is cleared.
    ui.setPending(PendingCallout { ui.stylePicker().value_or(CalloutTool::text), id, std::nullopt });
    ui.setStylePicker(std::nullopt);
}

void StylePicker::uploadSVG()
{
    // Taken before the dialog opens, because the code after it works only through the app and its
    // UI state and no longer touches the picker.
    AppState &app = m_app;
    const QString path = chooser()(this);
    // The dialog ran its own event loop: the picker or the document may have gone meanwhile.
    ProjectDocument *doc = app.document();
    if (path.isEmpty() || !doc)
        return;
    ProduceUI &ui = app.ui();
    // The reason goes in before the flag, so the error face has its text when the flag brings it
    // up. The last call opens the picker on the Shape tool again in case it was closed meanwhile.
    // An empty reason selects the standard text.
    const auto refuse = [&ui](const QString &reason) {
        ui.setSvgErrorReason(reason);
        ui.setSvgError(true);
        ui.setStylePicker(CalloutTool::shape);
    };
    bool checkerFault = false;
    if (const std::optional<QString> problem = SVGShape::problem(path, &checkerFault)) {
        // A checker that could not run says nothing about the file: the user is told what to mend.
        refuse(checkerFault ? sentence(*problem) : QString());
        return;
    }
    QString stored;
    try {
        // Whatever the import throws ends as the standard refusal; nothing is armed unless it
        // succeeds.
        stored = SVGShape::importFile(path, doc->bundle());
    } catch (...) {
        refuse({});
        return;
    }
    const QList<ShapeStyleDef> &styles = doc->project().edits.shapeStyles;
    // The upload goes with the first shape style. A project without shape styles gets a fresh id,
    // which belongs to none of its styles.
    const QUuid style = styles.isEmpty() ? QUuid::createUuid() : styles.first().id;
    ui.setPending(PendingCallout { CalloutTool::shape, style, stored });
    ui.setStylePicker(std::nullopt);
}

QString StylePicker::errorText() const
{
    const QString &reason = m_app.ui().svgErrorReason();
    return reason.isEmpty() ? fileRefusedText : reason;
}

bool StylePicker::showsErrorFace() const
{
    // Reads the explicit hidden flag and not isVisible(), which would be false for both faces
    // while the picker itself is off screen.
    return !m_error->isHidden();
}

QList<StyledButton *> StylePicker::shownButtons() const
{
    QList<StyledButton *> buttons;
    if (showsErrorFace())
        return { m_chooseAnother };
    // The pool is walked in row order and its hidden spare buttons are left out.
    for (StyledButton *button : m_styleButtons) {
        if (!button->isHidden())
            buttons.append(button);
    }
    buttons.append(m_editStyles);
    if (!m_upload->isHidden())
        buttons.append(m_upload);
    return buttons;
}

QColor StylePicker::fill() const
{
    return showsErrorFace() ? errorFill : mainFill;
}

void StylePicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill());
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
}

} // namespace corvelle
