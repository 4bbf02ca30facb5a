/*
 * Provides the controls of the record setup screen, together with the rules that turn a stored
 * notes size into a label and a point size. The toggle row paints its text itself and leaves the
 * on/off state to its child switch, whose signal it forwards. The dropdown keeps its options and
 * selection as variants and turns them into text through the label function it was given; mouse
 * and keyboard both open a fresh menu, whose items report back through choose(). Text widths are
 * measured with the same fonts that paint, so sizes and drawing agree.
 */
#include "app/ui/rec_controls.h"

#include "app/ui/focus_order.h"
#include "app/ui/focus_ring.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace corvelle {

namespace NotesSizes {

QString label(NotesSize size)
{
    switch (size) {
    case NotesSize::normal: return QStringLiteral("A");
    case NotesSize::large: return QStringLiteral("A+");
    case NotesSize::larger: return QStringLiteral("A++");
    }
    // Reached only by a value outside the enum, such as one made by a cast.
    return {};
}

double pointSize(NotesSize size)
{
    switch (size) {
    case NotesSize::normal: return 15;
    case NotesSize::large: return 18;
    case NotesSize::larger: return 22;
    }
    return 18;
}

// Takes any integer: 0 and 2 pick their sizes, while 1, 7 and -1 all give large.
NotesSize fromIndex(int index)
{
    return index == 0 ? NotesSize::normal : index == 2 ? NotesSize::larger : NotesSize::large;
}

int storedIndex(const QVariant &stored)
{
    // Settings read back from the file are strings: "7" is the number 7, "large" is no number.
    bool ok = false;
    // Going through a string lets a number and its text form read alike. " 2 " gives 2 and "7"
    // stays 7, while an invalid variant becomes an empty string, fails to parse and gives 1.
    const int index = stored.toString().trimmed().toInt(&ok);
    return ok ? index : 1;
}

NotesSize fromStored(const QVariant &stored)
{
    return fromIndex(storedIndex(stored));
}

} // namespace NotesSizes

namespace RecSwitchStyle {

SwitchLook look()
{
    return { QSizeF(36, 22), 18, Theme::accent(), Theme::faint() };
}

AccentSwitch *make(QWidget *parent)
{
    return new AccentSwitch(look(), parent);
}

} // namespace RecSwitchStyle

namespace {
constexpr double rowGap = 8;
const QColor titleColor(0xF4, 0xF4, 0xF6);
const QColor subtitleColor(0x7A, 0x7A, 0x86);
const QColor labelColor(0xA0, 0xA0, 0xAD);

QFont titleFont()
{
    return Theme::font(13, QFont::Medium);
}
QFont subtitleFont()
{
    return Theme::font(11.5);
}
} // namespace

// The switch is a child of the row and the sole holder of the state. Its toggled signal fires for
// clicks and for setIsOn() alike, but only on a real change, so setting the current value again
// emits nothing.
RecToggleRow::RecToggleRow(const QString &title, std::optional<QString> subtitle, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_subtitle(std::move(subtitle))
    , m_switch(RecSwitchStyle::make(this))
{
    m_switch->setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_switch, &QAbstractButton::toggled, this, &RecToggleRow::isOnChanged);
}

bool RecToggleRow::isOn() const
{
    return m_switch->isChecked();
}

void RecToggleRow::setIsOn(bool on)
{
    m_switch->setChecked(on);
}

double RecToggleRow::textHeight() const
{
    double height = QFontMetricsF(titleFont()).height();
    if (m_subtitle)
        height += 2 + QFontMetricsF(subtitleFont()).height();
    return height;
}

// The wider of the two texts sets the width. A title of 120.4 and a subtitle of 180.2 beside a
// 36-px switch need 180.2 + 8 + 36 = 224.2, rounded up to 225 so that the text is not elided at
// its ideal size.
QSize RecToggleRow::sizeHint() const
{
    const QSize toggle = m_switch->sizeHint();
    const double text = std::max(QFontMetricsF(titleFont()).horizontalAdvance(m_title),
        m_subtitle ? QFontMetricsF(subtitleFont()).horizontalAdvance(*m_subtitle) : 0.0);
    return { int(std::ceil(text + rowGap + toggle.width())), int(std::ceil(std::max(textHeight(), double(toggle.height())))) };
}

// The text may shrink to nothing because it is elided when painted, but the switch always keeps
// its full width.
QSize RecToggleRow::minimumSizeHint() const
{
    return { m_switch->sizeHint().width(), sizeHint().height() };
}

void RecToggleRow::resizeEvent(QResizeEvent *event)
{
    // The row has no layout, so the switch is placed by hand here. paintEvent() reads its x to
    // know where the text must end.
    const QSize toggle = m_switch->sizeHint();
    m_switch->setGeometry(width() - toggle.width(), (height() - toggle.height()) / 2, toggle.width(), toggle.height());
    QWidget::resizeEvent(event);
}

void RecToggleRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double textWidth = std::max(0.0, double(m_switch->x()) - rowGap);
    const QFontMetricsF title(titleFont());
    double y = std::round((height() - textHeight()) / 2);
    painter.setFont(titleFont());
    painter.setPen(titleColor);
    painter.drawText(QRectF(0, y, textWidth, title.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        title.elidedText(m_title, Qt::ElideRight, textWidth));
    if (m_subtitle) {
        y += title.height() + 2;
        const QFontMetricsF metrics(subtitleFont());
        painter.setFont(subtitleFont());
        painter.setPen(subtitleColor);
        painter.drawText(QRectF(0, y, textWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            metrics.elidedText(*m_subtitle, Qt::ElideRight, textWidth));
    }
}

namespace {
constexpr double faceHeight = 34;
constexpr double facePadding = 12;
constexpr double chevronSide = 10;
constexpr double chevronGap = 8;
} // namespace

// The label function must be callable, and must accept an invalid variant, since that is the
// selection until setSelection() is called. The ring's rectangle is a function because the face
// moves with the widget's width and the selected text.
RecDropdown::RecDropdown(const QString &title, Label label, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_label(std::move(label))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::ArrowCursor);
    setAccessibleName(title);
    // Tab reaches the face; Space, Return or an arrow key opens its menu.
    setFocusPolicy(Qt::TabFocus);
    FocusRing::Shape ring;
    ring.rect = [this] { return QRectF(faceRect()); };
    ring.radius = 8;
    FocusRing::setShape(this, ring);
}

void RecDropdown::setOptions(const QList<QVariant> &options)
{
    // The selection is left alone even if it is not among the new options. The face shows just the
    // selection, so its size does not change here.
    m_options = options;
    update();
}

void RecDropdown::setSelection(const QVariant &selection)
{
    m_selection = selection;
    // A new label changes the face's width, so the layout needs a new size hint and the focus ring
    // a new outline.
    updateGeometry();
    update();
    FocusRing::refresh(this);
}

// Adds 42 px to the rounded-up text: gap 8, chevron 10 and padding 12 twice. A label of 57.3 gives
// 58 + 42 = 100.
double RecDropdown::faceWidth() const
{
    return std::ceil(QFontMetricsF(titleFont()).horizontalAdvance(faceText())) + chevronGap + chevronSide + 2 * facePadding;
}

// The face hugs the right edge and is cut to the widget's width: a 100-px face in a 300-px widget
// starts at x = 200.
QRect RecDropdown::faceRect() const
{
    const int w = int(std::min<double>(faceWidth(), width()));
    return QRect(width() - w, (height() - int(faceHeight)) / 2, w, int(faceHeight));
}

QSize RecDropdown::sizeHint() const
{
    const double title = QFontMetricsF(titleFont()).horizontalAdvance(m_title);
    return { int(std::ceil(title + rowGap + faceWidth())), int(faceHeight) };
}

// The menu belongs to the dropdown, so a caller that does not delete it sooner keeps it until the
// dropdown goes. Each item captures its option by value and stays valid if setOptions() replaces
// the list meanwhile.
QMenu *RecDropdown::buildMenu()
{
    auto *menu = new QMenu(this);
    for (const QVariant &option : m_options) {
        QAction *item = menu->addAction(m_label(option));
        connect(item, &QAction::triggered, this, [this, option] { choose(option); });
    }
    return menu;
}

// The selection is stored before the signal, so a slot that reads selection() sees the new value.
// Choosing the current option again still signals.
void RecDropdown::choose(const QVariant &option)
{
    m_selection = option;
    update();
    FocusRing::refresh(this);
    Q_EMIT selected(option);
}

void RecDropdown::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !faceRect().contains(event->position().toPoint())) {
        // The base class ignores the event, which lets presses beside the face reach the parent.
        QWidget::mousePressEvent(event);
        return;
    }
    openMenu();
}

void RecDropdown::keyPressEvent(QKeyEvent *event)
{
    if (!FocusOrder::opensMenu(*event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    openMenu();
}

void RecDropdown::openMenu()
{
    QMenu *menu = buildMenu();
    // popup() returns at once, so the menu must outlive this call; it deletes itself on closing,
    // and repeated openings do not pile up menus.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(faceRect().bottomLeft() + QPoint(0, 4)));
}

void RecDropdown::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = faceRect();
    const QFontMetricsF metrics(titleFont());
    painter.setFont(titleFont());
    painter.setPen(labelColor);
    // The title gives way first: it gets what the face leaves, less the gap, and is elided to fit.
    const double titleWidth = std::max(0.0, face.left() - rowGap);
    painter.drawText(QRectF(0, 0, titleWidth, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        metrics.elidedText(m_title, Qt::ElideRight, titleWidth));

    RoundedShape::fill(painter, face, 8, QColor(0x1C, 0x1C, 0x22));
    RoundedShape::border(painter, face, 8, QColor(0x2C, 0x2C, 0x35));
    // For a face from 200 to 300, the text runs from 212 to 270 and the chevron from 278 to 288,
    // which leaves the 8-px gap between them.
    const QRectF text(face.left() + facePadding, face.top(), face.width() - 2 * facePadding - chevronGap - chevronSide, face.height());
    painter.setPen(titleColor);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, metrics.elidedText(faceText(), Qt::ElideRight, text.width()));
    const QImage chevron = Symbols::image(QStringLiteral("chevron.down"), chevronSide, QColor(0x8A, 0x8A, 0x96), devicePixelRatioF());
    if (!chevron.isNull())
        painter.drawImage(QRectF(face.right() - facePadding - chevronSide, face.center().y() - chevronSide / 2, chevronSide, chevronSide), chevron);
}

GripDots::GripDots(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QString());
}

void GripDots::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x5A, 0x5A, 0x66));
    // The dots span 15 px (two steps of 6 plus a 3-px dot) and are centred if the widget is
    // taller.
    const double top = (height() - 15) / 2.0;
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 3; ++row)
            painter.drawEllipse(QRectF(2 + column * 6, top + row * 6, 3, 3));
}

} // namespace corvelle
