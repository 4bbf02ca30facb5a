/*
 * Supplies the building blocks of the settings page: coloured labels, switches, setting rows,
 * titled sections and the list of section titles. A row sets its labels beside one control and can
 * swap that control later; a section stacks widgets and keeps the gap above a widget in step with
 * that widget's visibility. The section list does not change its own selection on input: a click
 * or an arrow key emits chosen, and the owner answers with setSelected, which repaints the list
 * and refreshes the focus ring.
 */
#include "app/settings/settings_kit.h"

#include "app/ui/focus_ring.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace corvelle {

QLabel *settingsLabel(const QString &text, double size, QFont::Weight weight, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(Theme::font(size, weight));
    // QLabel draws its text in the palette's WindowText role, so changing that one role on a copy
    // leaves the label's other colours alone.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

SettingSwitch::SettingSwitch(QWidget *parent)
    : AccentSwitch(look(), parent)
{
    // Tab reaches the switch, but a mouse click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
}

SwitchLook SettingSwitch::look()
{
    return { QSizeF(36, 22), 18, Theme::accent(), QColor(0x34, 0x34, 0x3E) };
}

SettingsRow::SettingsRow(const QString &title, const QString &subtitle, QWidget *control, bool wrapsSubtitle,
    QWidget *parent)
    : QWidget(parent)
    , m_title(settingsLabel(title, 13, QFont::Medium, SettingsLook::titleText))
    , m_subtitle(settingsLabel(subtitle, 11.5, QFont::Normal, SettingsLook::subtitleText))
    , m_control(control)
    , m_layout(new QHBoxLayout(this))
{
    const int padding = int(SettingsLook::rowPadding);
    m_layout->setContentsMargins(0, padding, 0, padding + 1); // the bottom line below the padding
    m_layout->setSpacing(int(SettingsLook::rowSpacing));
    auto *labels = new QVBoxLayout;
    labels->setSpacing(2);
    labels->setContentsMargins(0, 0, 0, 0);
    // Plain text keeps a title that contains markup characters from being read as rich text.
    m_title->setTextFormat(Qt::PlainText);
    labels->addWidget(m_title);
    m_subtitle->setTextFormat(Qt::PlainText);
    if (wrapsSubtitle) {
        m_subtitle->setWordWrap(true);
        // Caps a wrapped subtitle at three lines: with a line spacing of 14 it may grow to 42 and
        // no further.
        m_subtitle->setMaximumHeight(QFontMetrics(m_subtitle->font()).lineSpacing() * 3);
        m_subtitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    }
    labels->addWidget(m_subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    m_layout->addLayout(labels, 1);
    if (m_control) {
        m_control->setParent(this);
        m_layout->addWidget(m_control, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
}

void SettingsRow::setSubtitle(const QString &subtitle)
{
    if (m_subtitle->text() != subtitle)
        m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

// Swaps the control without destroying the old one, which stays a hidden child of the row and can
// be passed in again later. Null leaves the row without a control.
void SettingsRow::setControl(QWidget *control)
{
    if (control == m_control)
        return;
    if (m_control) {
        m_layout->removeWidget(m_control);
        m_control->hide();
    }
    m_control = control;
    if (m_control) {
        if (m_control->parent() != this)
            m_control->setParent(this);
        m_layout->addWidget(m_control, 0, Qt::AlignRight | Qt::AlignVCenter);
        // Needed because an earlier swap may have hidden this control, and setParent hides a
        // widget too.
        m_control->show();
    }
}

void SettingsRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Fills the last pixel row, which the extra 1 in the bottom margin keeps free of labels and
    // control.
    painter.fillRect(QRectF(0, height() - 1, width(), 1), SettingsLook::line);
}

SettingsSection::SettingsSection(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    QLabel *heading = settingsLabel(title, 13, QFont::Bold, SettingsLook::titleText, this);
    m_column->addWidget(heading);
    m_column->addSpacing(int(SettingsLook::sectionTitleGap));
}

// Puts the widget at the end of the column, under its own spacer if it asks for space. The section
// keeps a plain pointer to a spaced widget, so that widget must not be destroyed before the
// section.
void SettingsSection::add(QWidget *widget, int spaceBefore)
{
    widget->setParent(this);
    if (spaceBefore > 0) {
        auto *space = new QSpacerItem(0, spaceBefore, QSizePolicy::Minimum, QSizePolicy::Fixed);
        m_column->addSpacerItem(space);
        m_spaced.append({ widget, space, spaceBefore });
        widget->installEventFilter(this);
        // Sets the right height at once, since the widget may be hidden already; later changes
        // come through the event filter.
        refreshSpace(m_spaced.last());
    }
    m_column->addWidget(widget);
}

bool SettingsSection::eventFilter(QObject *watched, QEvent *event)
{
    // These two events tell of the widget's own shown or hidden state, even while the whole page
    // is off screen.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
        for (const Spaced &spaced : std::as_const(m_spaced))
            if (spaced.widget == watched)
                refreshSpace(spaced);
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsSection::refreshSpace(const Spaced &spaced)
{
    // isVisibleTo ignores whether the section itself is on screen; isVisible would drop every gap
    // while the page is hidden.
    const int height = spaced.widget->isVisibleTo(this) ? spaced.height : 0;
    if (spaced.space->sizeHint().height() == height)
        return;
    spaced.space->changeSize(0, height, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A layout does not notice changeSize on its spacer, so without this the old gap would stay.
    m_column->invalidate();
}

SettingsSectionList::SettingsSectionList(QStringList titles, QWidget *parent)
    : QWidget(parent)
    , m_titles(std::move(titles))
    , m_selected(m_titles.value(0))
{
    setFixedWidth(listWidth);
    setCursor(Qt::PointingHandCursor);
    // One Tab stop, ringed round the selected entry; the arrow keys choose the entry beside it.
    setFocusPolicy(Qt::TabFocus);
    FocusRing::Shape ring;
    // Worked out on demand so the ring follows the selection. A selected title that is not in the
    // list gives index -1, which is raised to the first entry.
    ring.rect = [this] { return entryRect(std::max(0, int(m_titles.indexOf(m_selected)))); };
    ring.radius = 7;
    FocusRing::setShape(this, ring);
}

void SettingsSectionList::setSelected(const QString &title)
{
    if (m_selected == title)
        return;
    m_selected = title;
    update();
    FocusRing::refresh(this);
}

void SettingsSectionList::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const int step = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;
    // Keypad arrows carry KeypadModifier, so it is let through; an arrow with another modifier
    // goes to the base class.
    if (step == 0 || (event->modifiers() & ~Qt::KeypadModifier) || m_titles.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int at = int(m_titles.indexOf(m_selected));
    // At either end the clamp gives the same index and nothing is emitted. With an unknown
    // selection (-1), both Up and Down choose entry 0.
    const int next = std::clamp(at + step, 0, int(m_titles.size()) - 1);
    if (next != at)
        Q_EMIT chosen(m_titles[next]);
}

QRectF SettingsSectionList::entryRect(int index) const
{
    // Entries start 33 apart: index 2 has its top at 18 + 2 * 33 = 84. The index is not checked,
    // and sizeHint relies on that to ask for the place after the last entry.
    return { 10, 18 + index * (entryHeight + 3), listWidth - 20.0, entryHeight };
}

QSize SettingsSectionList::sizeHint() const
{
    // The place after the last entry already includes a gap of 3, so 15 more makes the bottom
    // padding 18. Seven titles give 18 + 7 * 33 + 15 = 264.
    return { listWidth, int(entryRect(int(m_titles.size())).top() + 15) };
}

void SettingsSectionList::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(Theme::font(12.5, QFont::Medium));
    for (int i = 0; i < m_titles.size(); ++i) {
        const QRectF entry = entryRect(i);
        const bool selected = m_titles[i] == m_selected;
        if (selected)
            RoundedShape::fill(painter, entry, 7, SettingsLook::listSelected);
        painter.setPen(selected ? Theme::text() : SettingsLook::listText);
        painter.drawText(entry.adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, m_titles[i]);
    }
}

void SettingsSectionList::mousePressEvent(QMouseEvent *event)
{
    for (int i = 0; i < m_titles.size(); ++i) {
        // A press in the padding or in a gap between entries hits no rectangle and chooses
        // nothing.
        if (entryRect(i).contains(event->position())) {
            Q_EMIT chosen(m_titles[i]);
            return;
        }
    }
}

} // namespace corvelle
