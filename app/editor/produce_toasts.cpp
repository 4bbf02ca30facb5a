/*
 * Turns the two toast values held by ProduceUI into painted rows with buttons over the editor. A
 * change of either value, or of the export jobs, runs refresh, which derives two strings, hands
 * the texts to the bodies, places them, updates the mask and starts the fades. A non-empty string
 * means that its toast is wanted, while the widget's hidden flag tells whether it is still on
 * screen, so the two differ while a toast fades out.
 */
#include "app/editor/produce_toasts.h"

#include "app/document/export_center.h"
#include "app/document/project_document.h"
#include "app/state/produce_ui.h"
#include "app/ui/flow_button_style.h"
#include "app/ui/flow_icon.h"
#include "app/ui/overlay_paint.h"
#include "app/ui/rp_label.h"
#include "app/ui/styled_button.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QPainter>
#include <QRegion>

#include <cmath>

namespace corvelle {

namespace {

constexpr double itemSpacing = 12;
constexpr double leadingPadding = 14;
constexpr double trailingPadding = 12;
constexpr double verticalPadding = 10;
constexpr double radius = 12;
constexpr double shadowBlur = 15;
constexpr double shadowOffset = 12;
constexpr int layerMargin = 16;
constexpr int toastSpacing = 8;
const QColor textColor(0xF4, 0xF4, 0xF6);
const QColor bodyFill(0x1B, 0x1B, 0x21);
const QColor bodyBorder(0x34, 0x34, 0x3E);

QFont toastFont()
{
    return Theme::font(12.5, QFont::DemiBold);
}

// Rounded up to whole pixels, so that sizeHint, place and paintEvent, which each add up these
// widths on their own, agree on where an item starts.
double textWidth(const QString &text)
{
    return std::ceil(QFontMetricsF(toastFont()).horizontalAdvance(text));
}

} // namespace

// Hidden explicitly, because a child left in its default state would appear, still empty, together
// with the layer.
ToastBody::ToastBody(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

// The shadow reaches 1.5 times its blur and is shifted down by its offset: ceil(22.5) = 23 to the
// left and right, 23 - 12 = 11 above and 23 + 12 = 35 below.
QMargins ToastBody::shadowMargins()
{
    const int spread = int(std::ceil(1.5 * shadowBlur));
    return { spread, std::max(0, spread - int(shadowOffset)), spread, spread + int(shadowOffset) };
}

void ToastBody::setTexts(QList<Text> texts)
{
    m_texts = std::move(texts);
    updateGeometry();
    // New texts can shift the buttons while the widget keeps its size, and then no resize event
    // would place them.
    place();
    update();
}

// The toast becomes the button's parent and so its owner. Buttons stand in the order they were
// added.
void ToastBody::addButton(StyledButton *button)
{
    button->setParent(this);
    m_buttons << button;
    place();
}

// The spacing counts only the gaps between items. Texts of 100 and 150 with a button of 60 give 14
// + 12 + 310 + 2 * 12 = 360 for the body, and the shadow margins make it 406.
QSize ToastBody::sizeHint() const
{
    double width = leadingPadding + trailingPadding;
    double height = std::ceil(QFontMetricsF(toastFont()).height());
    int items = 0;
    for (const Text &text : m_texts) {
        width += textWidth(text.text);
        ++items;
    }
    for (const StyledButton *button : m_buttons) {
        width += button->sizeHint().width();
        height = std::max(height, double(button->sizeHint().height()));
        ++items;
    }
    width += itemSpacing * std::max(0, items - 1);
    const QMargins m = shadowMargins();
    return QSize(int(std::ceil(width)) + m.left() + m.right(), int(std::ceil(height + 2 * verticalPadding)) + m.top() + m.bottom());
}

QRectF ToastBody::bodyRect() const
{
    return QRectF(rect().marginsRemoved(shadowMargins()));
}

void ToastBody::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// Walks the row from the left, past the texts and then over the buttons. It must advance exactly
// as paintEvent does, or a button would cover a text.
void ToastBody::place()
{
    const QRectF body = bodyRect();
    double x = body.left() + leadingPadding;
    for (const Text &text : m_texts)
        x += textWidth(text.text) + itemSpacing;
    for (StyledButton *button : m_buttons) {
        const QSize size = button->sizeHint();
        button->setGeometry(QRect(QPoint(int(std::round(x)), int(std::round(body.center().y() - size.height() / 2.0))), size));
        x += size.width() + itemSpacing;
    }
}

void ToastBody::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = bodyRect();
    OverlayPaint::card(painter, body, radius, bodyFill, bodyBorder, 0.5, shadowBlur, shadowOffset);
    painter.setFont(toastFont());
    double x = body.left() + leadingPadding;
    for (const Text &text : m_texts) {
        const double w = textWidth(text.text);
        painter.setPen(text.color);
        // The extra pixel keeps a glyph at the end from being clipped; it is not part of the
        // advance to the next item.
        painter.drawText(QRectF(x, body.top(), w + 1, body.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            text.text);
        x += w + itemSpacing;
    }
}

ProduceToasts::ProduceToasts(ProduceUI *ui, ExportCenter *exports, QWidget *parent)
    : QWidget(parent)
    , m_ui(ui)
    , m_exports(exports)
    , m_finished(new ToastBody(this))
    , m_cut(new ToastBody(this))
{
    setAttribute(Qt::WA_NoSystemBackground);
    m_finished->setObjectName(QStringLiteral("toast.finished"));
    m_cut->setObjectName(QStringLiteral("toast.cut"));
    m_reveal = new StyledButton(std::make_shared<FlowButtonStyle>(false, false, 28),
        RPLabel { QStringLiteral("Show in file manager"), FlowIcon::labelIcon(FlowIcon::Kind::folder, 13, 2) });
    m_finished->addButton(m_reveal);
    connect(m_reveal, &QAbstractButton::clicked, this, [this] {
        // The job is looked up at the click, not kept from refresh, so an export that has since
        // gone makes the click do nothing.
        if (ExportJob *job = m_ui->finishedToast() ? m_exports->job(*m_ui->finishedToast()) : nullptr)
            job->reveal();
    });
    m_undo = new StyledButton(std::make_shared<PlainButtonStyle>(toastFont(), Theme::accent()),
        ButtonLabel { QStringLiteral("Undo"), LabelIcon::symbol(QStringLiteral("arrow.uturn.backward"), 13), 5 });
    m_cut->addButton(m_undo);
    connect(m_undo, &QAbstractButton::clicked, this, [this] {
        if (m_document)
            m_document->undo();
        // Clearing the value, not hiding the widget, keeps ProduceUI the one source of the state;
        // its signal leads back to refresh, which fades the toast out.
        m_ui->setCutToast(std::nullopt);
    });
    // A fade ends some time after refresh returns, so the mask has to follow the toasts' own show
    // and hide events.
    m_cut->installEventFilter(this);
    m_finished->installEventFilter(this);
    connect(m_ui, &ProduceUI::finishedToastChanged, this, &ProduceToasts::refresh);
    connect(m_ui, &ProduceUI::cutToastChanged, this, &ProduceToasts::refresh);
    connect(m_exports, &ExportCenter::jobsChanged, this, &ProduceToasts::refresh);
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    // The values may already be set when the layer is built, and no signal would come for them.
    refresh();
}

void ProduceToasts::setDocument(ProjectDocument *document)
{
    m_document = document;
}

bool ProduceToasts::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // On hide this drops the toast's rectangle from the mask; on show it adds it. The event itself
    // is passed on.
    if ((watched == m_cut || watched == m_finished) && (event->type() == QEvent::Hide || event->type() == QEvent::Show))
        updateMask();
    return QWidget::eventFilter(watched, event);
}

void ProduceToasts::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
    // The mask is in fixed coordinates, so it has to be rebuilt once place has moved the toasts.
    updateMask();
}

// Becomes empty as soon as the toast is dismissed, even while the widget still fades out.
QStringList ProduceToasts::finishedTexts() const
{
    return m_finishedText.isEmpty() ? QStringList {} : QStringList { m_finishedText };
}

QStringList ProduceToasts::cutTexts() const
{
    return m_cutText.isEmpty() ? QStringList {} : QStringList { QStringLiteral("Part removed"), m_cutText };
}

void ProduceToasts::refresh()
{
    ExportJob *job = m_ui->finishedToast() ? m_exports->job(*m_ui->finishedToast()) : nullptr;
    m_finishedText = job ? job->fileName() + QStringLiteral(" is ready") : QString();
    m_cutText = m_ui->cutToast().value_or(QString());
    // A body gets texts only while its toast is wanted. One that is fading out keeps its last
    // words instead of going blank.
    if (job)
        m_finished->setTexts({ { m_finishedText, textColor } });
    if (m_ui->cutToast())
        m_cut->setTexts({ { QStringLiteral("Part removed"), textColor }, { m_cutText, Theme::withOpacity(Qt::white, 0.6) } });
    place();
    updateMask();
    OverlayPaint::fade(m_finished, job != nullptr);
    OverlayPaint::fade(m_cut, m_ui->cutToast().has_value());
    raise();
}

void ProduceToasts::updateMask()
{
    // Only the toasts take clicks; everywhere else the layer lets them through to the views below. The
    // mask keeps a fading toast painted until it hides, but with no toast up the whole layer is
    // transparent to the mouse.
    QRegion region;
    for (ToastBody *toast : { m_cut, m_finished }) {
        // The full geometry, shadow room included, since a mask of the bare body would cut the
        // shadow off.
        if (!toast->isHidden())
            region += toast->geometry();
    }
    setAttribute(Qt::WA_TransparentForMouseEvents, m_cutText.isEmpty() && m_finishedText.isEmpty());
    if (region.isEmpty())
        clearMask();
    else
        setMask(region);
}

void ProduceToasts::place()
{
    // Bottom trailing column: the cut toast lowest, the finished one above it. Only the body counts
    // for the margins; the shadow room spills over them.
    const QMargins shadow = ToastBody::shadowMargins();
    // Works upwards from the bottom edge. In a layer 800 high the cut toast's body ends at 784; if
    // it is 48 high it starts at 736, and the finished toast ends at 728. Without a cut toast the
    // finished one takes the lowest place.
    int bottom = height() - layerMargin;
    for (ToastBody *toast : { m_cut, m_finished }) {
        const bool shown = toast == m_cut ? !m_cutText.isEmpty() : !m_finishedText.isEmpty();
        // A dismissed toast is skipped, not moved, so it fades out where it stood and holds no
        // place in the column.
        if (!shown)
            continue;
        const QSize size = toast->sizeHint();
        const int bodyHeight = size.height() - shadow.top() - shadow.bottom();
        const int bodyWidth = size.width() - shadow.left() - shadow.right();
        const QRect body(width() - layerMargin - bodyWidth, bottom - bodyHeight, bodyWidth, bodyHeight);
        toast->setGeometry(body.marginsAdded(shadow));
        bottom = body.top() - toastSpacing;
    }
}

} // namespace corvelle
