/*
 * Shows the project's name as an editable field beside a tag with the state of saving. Gaining
 * focus starts an edit, and losing it either stores a valid name or puts the document's name back;
 * Return and Escape both end by giving up the focus, so they pass through that same step. Changes
 * of width travel up as layout requests, which ProjectTitle answers by laying out both parts
 * again. The message about a bad name is a separate widget on a host outside the title, so it has
 * to be moved whenever the field, the title or its parent moves.
 */
#include "app/editor/project_title.h"

#include "app/document/project_document.h"
#include "app/state/app_state.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <cmath>

namespace corvelle {

namespace {

const QColor fieldFill(0x1C, 0x1C, 0x22);
const QColor idleBorder(0x2C, 0x2C, 0x35);
const QColor nameColor(0xE6, 0xE6, 0xEA);
const QColor pencilColor(0x8A, 0x8A, 0x96);
const QColor savedText(0x6F, 0xD3, 0xA8);
const QColor savedFill(0x15, 0x24, 0x1E);
const QColor badgeFill(0x22, 0x22, 0x29);
constexpr double fieldPadding = 10;
constexpr double fieldGap = 6;
constexpr double fieldHeight = 30;
constexpr double pencilSide = 11;
// QLineEdit keeps 2 px of its own on each side of the text, and the cursor needs one more.
constexpr double editMargins = 5;
constexpr double tagGap = 4;
constexpr double tagPadding = 8;
constexpr double tagHeight = 22;
constexpr double checkSide = 9;
constexpr double titleGap = 8;
constexpr double badgeDrop = 36;

const QString savedTip = QStringLiteral("Every change saves to this computer as you go");

// Shared by the line edit and by textWidth; if the two used different fonts, the field would be
// too wide or cut the name off.
QFont nameFont()
{
    return Theme::font(12, QFont::Medium);
}

QFont tagFont()
{
    return Theme::font(11, QFont::DemiBold);
}

QFont badgeFont()
{
    return Theme::font(11);
}

// The field's message under its trailing edge: one line on a 6-radius card with a half-danger border.
class MessageBadge : public QWidget {
public:
    // Clicks pass through the badge to whatever lies beneath it, and it cannot take the keyboard
    // from the field being edited.
    explicit MessageBadge(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    void setText(const QString &text)
    {
        m_text = text;
        const QFontMetricsF metrics(badgeFont());
        // The 16 and 8 are the paddings of 8 and 4 on both sides that paintEvent takes off again.
        resize(int(std::ceil(metrics.horizontalAdvance(m_text) + 16)), int(std::ceil(metrics.height() + 8)));
        update();
    }
    const QString &text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::withOpacity(Theme::danger(), 0.5), 1));
        painter.setBrush(badgeFill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.setFont(badgeFont());
        painter.setPen(Theme::danger());
        painter.drawText(QRectF(rect()).adjusted(8, 4, -8, -4), Qt::AlignCenter | Qt::TextSingleLine, m_text);
    }

private:
    QString m_text;
};

} // namespace

ProjectNameEdit::ProjectNameEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setFrame(false);
    // Only a click starts editing: the window's first focus must not land here.
    setFocusPolicy(Qt::ClickFocus);
    setFont(nameFont());
    setPlaceholderText(QStringLiteral("Project name"));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, nameColor);
    palette.setColor(QPalette::PlaceholderText, Theme::textTertiary());
    setPalette(palette);
    setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; color: %1; }").arg(nameColor.name()));
}

void ProjectNameEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Handled here in full, so neither the line edit nor a parent widget acts on the same
        // Escape.
        event->accept();
        Q_EMIT escapePressed();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void ProjectNameEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    Q_EMIT focusEntered();
}

// For a contents rect of 105 by 30 at the origin and a font 15 high, top is (30 - 15 + 1) / 2 = 8
// and the width is 105 - 4 = 101.
QRectF ProjectNameEdit::textRect() const
{
    // Where QLineEdit lays its line: the style's contents rect less the text margins, 2 px in on each
    // side, one font height centred as it centres it.
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
    const QFontMetrics metrics(font());
    const int top = r.y() + (r.height() - metrics.height() + 1) / 2;
    return QRectF(r.x() + 2, top, std::max(0, r.width() - 4), metrics.height());
}

// With the keyboard in the field the text must stay whole, since the cursor moves through it.
// Otherwise it is shortened at the end to the room there is.
QString ProjectNameEdit::shownText() const
{
    if (hasFocus())
        return text();
    return QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, textRect().width());
}

void ProjectNameEdit::paintEvent(QPaintEvent *event)
{
    // QLineEdit keeps the end of a long text in view (the cursor is there); away from the keyboard
    // the name reads from its start.
    const QString shown = shownText();
    // A name that fits, an empty one with its placeholder and a focused field all come out
    // unchanged, and QLineEdit paints them itself.
    if (shown == text()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(nameColor);
    // Drawing at a point sets the baseline there, so the font's ascent is added to the top of the
    // line.
    painter.drawText(textRect().topLeft() + QPointF(0, QFontMetrics(font()).ascent()), shown);
}

void ProjectNameEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Scrolls a long name back to its start.
    setCursorPosition(0);
    // Another window or a menu taking the keyboard for a moment does not leave the field.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        Q_EMIT focusLeft();
}

ProjectNameField::ProjectNameField(AppState &app, ProjectDocument *doc, QWidget *parent)
    : QWidget(parent)
    , m_app(&app)
    , m_doc(doc)
    , m_edit(new ProjectNameEdit(this))
{
    setToolTip(QStringLiteral("Rename project. Click to edit. Press Return to save."));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (m_doc)
        m_edit->setText(m_doc->project().name);
    connect(m_edit, &QLineEdit::textChanged, this, &ProjectNameField::textChanged);
    connect(m_edit, &QLineEdit::returnPressed, this, &ProjectNameField::commit);
    // The text goes back first. When the focus then leaves, the handler below finds the document's
    // own name and has nothing to rename.
    connect(m_edit, &ProjectNameEdit::escapePressed, this, [this] {
        restore();
        m_edit->clearFocus();
    });
    connect(m_edit, &ProjectNameEdit::focusEntered, this, [this] {
        if (m_typing)
            return; // back from another window
        m_typing = true;
        // The filter covers the whole application, so it is installed only for the length of an
        // edit.
        qApp->installEventFilter(this);
        if (m_app)
            m_app->setTypingInField(true);
        update();
        Q_EMIT messageChanged();
    });
    connect(m_edit, &ProjectNameEdit::focusLeft, this, [this] {
        if (!m_typing)
            return;
        // Cleared before the name is stored: nameChanged ignores the document while m_typing is
        // set, and the commit below may bring such a change. It also makes a second focusLeft
        // harmless to the state.
        m_typing = false;
        qApp->removeEventFilter(this);
        if (m_app)
            m_app->setTypingInField(false);
        // Leaving with a name that is not allowed drops it; there is no keyboard left in the field
        // to correct it with.
        if (validationMessage())
            restore();
        else
            commit();
        update();
        Q_EMIT messageChanged();
    });
    if (m_doc)
        connect(m_doc, &ProjectDocument::projectChanged, this, &ProjectNameField::nameChanged);
}

bool ProjectNameField::eventFilter(QObject *watched, QEvent *event)
{
    // A click anywhere else in the window leaves the field, even on a view that takes no keyboard.
    if (event->type() == QEvent::MouseButtonPress && m_typing) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // Clicks on the field's padding or in the line edit do not end the edit, nor do those in
        // other windows. The event is not consumed, so the same click still reaches its target.
        if (widget && widget != this && !isAncestorOf(widget) && widget->window() == window())
            m_edit->clearFocus();
    }
    return QWidget::eventFilter(watched, event);
}

// Destroyed in the middle of an edit, the field would otherwise leave the application state
// believing that someone is typing.
ProjectNameField::~ProjectNameField()
{
    if (m_typing && m_app)
        m_app->setTypingInField(false);
}

// Judges the trimmed text, the same form that commit stores. Blanks alone count as no name, and
// "a/b" is refused for its slash.
std::optional<QString> ProjectNameField::validationMessage(const QString &text)
{
    const QString name = trimmed(text);
    if (name.isEmpty())
        return QStringLiteral("A project needs a name.");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char(':')))
        return QStringLiteral("Names can\u2019t contain / or :");
    return std::nullopt;
}

// Strips spaces and tabs only, so other white space stays in the name. For a space, a tab, "Demo"
// and a space, start stops at 2 and end at 6, which leaves "Demo". For blanks alone start meets
// end and the result is empty.
QString ProjectNameField::trimmed(const QString &text)
{
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Runs on Return and again when the focus leaves. The comparison with the document's name keeps
// the second run, or an edit that changed nothing, from renaming and reloading the library.
void ProjectNameField::commit()
{
    if (validationMessage())
        return; // the message stays and so does the keyboard
    const QString name = trimmed(m_edit->text());
    if (m_doc && name != m_doc->project().name) {
        m_doc->renameProject(name);
        if (m_app)
            m_app->reloadLibrary();
    }
    // Does nothing when called from the loss of focus; after Return it is what ends the edit.
    if (m_edit->hasFocus())
        m_edit->clearFocus();
}

// Sets the text only when it differs, which spares a needless round of textChanged with its layout
// and message updates.
void ProjectNameField::restore()
{
    if (m_doc && m_edit->text() != m_doc->project().name)
        m_edit->setText(m_doc->project().name);
}

void ProjectNameField::nameChanged()
{
    // While the user types, their text stays.
    if (!m_typing)
        restore();
}

void ProjectNameField::textChanged()
{
    updateGeometry();
    // The line edit is widened at once, as the layout request reaches the parent only later
    // through the event queue. The handler does not look at its argument, so null will do.
    resizeEvent(nullptr);
    update();
    Q_EMIT messageChanged();
}

// An empty field is measured as if it held "Untitled", so it does not shrink to nothing. Beyond
// maxTextWidth the field stops growing and the line edit scrolls or shortens the name.
double ProjectNameField::textWidth() const
{
    const QString shown = m_edit->text().isEmpty() ? QStringLiteral("Untitled") : m_edit->text();
    return std::min(std::ceil(QFontMetricsF(nameFont()).horizontalAdvance(shown)), maxTextWidth);
}

// The parts from left to right: padding, text, the line edit's own margins, gap, pencil, padding.
// A text 80 wide gives 10 + 80 + 5 + 6 + 11 + 10 = 122.
QSize ProjectNameField::sizeHint() const
{
    return { int(std::ceil(2 * fieldPadding + textWidth() + editMargins + fieldGap + pencilSide)), int(fieldHeight) };
}

void ProjectNameField::resizeEvent(QResizeEvent *)
{
    const int editWidth = int(textWidth() + editMargins);
    m_edit->setGeometry(int(fieldPadding), 0, editWidth, height());
}

void ProjectNameField::mousePressEvent(QMouseEvent *event)
{
    // The padding and the pencil belong to the field too.
    m_edit->setFocus(Qt::MouseFocusReason);
    event->accept();
}

void ProjectNameField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = idleBorder;
    if (m_typing)
        border = validationMessage() ? Theme::danger() : Theme::accent();
    painter.setPen(QPen(border, 1));
    painter.setBrush(fieldFill);
    // Inset by half a pixel, so that the 1-px border lies inside the widget and is not cut at its
    // edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const double ratio = devicePixelRatioF();
    const QImage pencil = Symbols::image(QStringLiteral("pencil"), pencilSide, pencilColor, ratio);
    // QRect::right() is one less than the true edge, hence the 1. With a text of 80 the edit ends
    // at 95 and the pencil starts at 101.
    if (!pencil.isNull())
        painter.drawImage(QPointF(m_edit->geometry().right() + 1 + fieldGap, (height() - pencilSide) / 2), pencil);
}

SavedTag::SavedTag(ProjectDocument *doc, QWidget *parent)
    : QWidget(parent)
    , m_doc(doc)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (m_doc) {
        connect(m_doc, &ProjectDocument::savingChanged, this, &SavedTag::refresh);
        connect(m_doc, &ProjectDocument::saveErrorChanged, this, &SavedTag::refresh);
    }
    refresh();
}

// An error outranks a write in progress, so the tag keeps saying "Not saved" during a new attempt
// until the error is cleared. textColor tests in the same order and must stay in step.
QString SavedTag::text() const
{
    if (m_doc && !m_doc->saveError().isEmpty())
        return QStringLiteral("Not saved");
    if (m_doc && m_doc->saving())
        return QStringLiteral("Saving\u2026");
    return QStringLiteral("Saved");
}

QColor SavedTag::textColor() const
{
    if (m_doc && !m_doc->saveError().isEmpty())
        return Theme::danger();
    if (m_doc && m_doc->saving())
        return Theme::textSecondary();
    return savedText;
}

// The label doubles as the state: this and paintEvent compare its exact words, so a new wording
// has to be changed in each place.
bool SavedTag::showsCheck() const
{
    return text() == QLatin1String("Saved");
}

void SavedTag::refresh()
{
    // A failed write is the one thing the tag says more about.
    const QString error = m_doc ? m_doc->saveError() : QString();
    setToolTip(error.isEmpty() ? savedTip : error);
    // The labels differ in width and only "Saved" has a check, so a change of state may need a new
    // size as well as a repaint.
    updateGeometry();
    update();
}

// A label 34 wide gives 34 + 4 + 9 + 16 = 63 with the check, and 50 without it.
QSize SavedTag::sizeHint() const
{
    double width = std::ceil(QFontMetricsF(tagFont()).horizontalAdvance(text()));
    if (showsCheck())
        width += tagGap + checkSide;
    return { int(std::ceil(width + 2 * tagPadding)), int(tagHeight) };
}

void SavedTag::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = savedFill;
    if (text() == QLatin1String("Not saved"))
        fill = Theme::withOpacity(Theme::danger(), 0.14);
    else if (!showsCheck())
        fill = Theme::raised();
    const QRectF capsule(0, (height() - tagHeight) / 2, width(), tagHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(capsule, tagHeight / 2, tagHeight / 2);
    const QFontMetricsF metrics(tagFont());
    const double labelWidth = std::ceil(metrics.horizontalAdvance(text()));
    painter.setFont(tagFont());
    painter.setPen(textColor());
    painter.drawText(QRectF(tagPadding, capsule.top(), labelWidth + 1, tagHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        text());
    if (showsCheck()) {
        const QImage check = Symbols::image(QStringLiteral("checkmark"), checkSide, savedText, devicePixelRatioF());
        if (!check.isNull())
            painter.drawImage(QPointF(tagPadding + labelWidth + tagGap, capsule.center().y() - checkSide / 2), check);
    }
}

ProjectTitle::ProjectTitle(AppState &app, QWidget *parent)
    : QWidget(parent)
    , m_field(new ProjectNameField(app, app.document(), this))
    , m_tag(new SavedTag(app.document(), this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_field, &ProjectNameField::messageChanged, this, &ProjectTitle::placeBadge);
    // The badge belongs to another widget and does not move along with the title, so the parent's
    // moves have to be watched.
    if (parent)
        parent->installEventFilter(this);
}

// The badge is a child of its host, so destroying the title would not take it along.
ProjectTitle::~ProjectTitle()
{
    delete m_badge.data();
}

void ProjectTitle::setBadgeHost(QWidget *host)
{
    if (m_badgeHost == host)
        return;
    // The old badge sits on the old host. placeBadge makes a new one if there is a message to
    // show, which relies on m_badge reading as null once its widget is deleted.
    delete m_badge.data();
    m_badgeHost = host;
    placeBadge();
}

QWidget *ProjectTitle::badge() const
{
    // Asks for the badge's own hidden flag, so it also counts as shown while its window is not on
    // screen.
    return m_badge && !m_badge->isHidden() ? m_badge.data() : nullptr;
}

QString ProjectTitle::badgeText() const
{
    return badge() ? static_cast<MessageBadge *>(m_badge.data())->text() : QString();
}

QSize ProjectTitle::sizeHint() const
{
    const QSize field = m_field->sizeHint();
    const QSize tag = m_tag->sizeHint();
    return { int(field.width() + titleGap + tag.width()), std::max(field.height(), tag.height()) };
}

bool ProjectTitle::event(QEvent *event)
{
    // A part's width changed (typing, the tag's label): lay the parts out again now and ask the header,
    // which places the title by its size hint, for a new place.
    if (event->type() == QEvent::LayoutRequest) {
        layoutParts();
        updateGeometry();
        return true;
    }
    return QWidget::event(event);
}

void ProjectTitle::resizeEvent(QResizeEvent *)
{
    layoutParts();
}

// Each part gets its preferred size and is centred in the height, with the tag 8 after the field.
// The badge comes last, because it hangs on the field's new right edge.
void ProjectTitle::layoutParts()
{
    const QSize field = m_field->sizeHint();
    const QSize tag = m_tag->sizeHint();
    m_field->setGeometry(0, (height() - field.height()) / 2, field.width(), field.height());
    m_tag->setGeometry(int(field.width() + titleGap), (height() - tag.height()) / 2, tag.width(), tag.height());
    placeBadge();
}

void ProjectTitle::moveEvent(QMoveEvent *)
{
    placeBadge();
}

bool ProjectTitle::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        placeBadge();
    }
    return QWidget::eventFilter(watched, event);
}

// Safe to call at any time: it decides anew whether a message is due, and creates, moves or hides
// the badge to match.
void ProjectTitle::placeBadge()
{
    const std::optional<QString> message = m_field->isEditing() ? m_field->validationMessage() : std::nullopt;
    QWidget *host = m_badgeHost ? m_badgeHost.data() : window();
    // A title that is its own window has no outer widget to carry the badge, so no message is
    // shown.
    if (!message || !host || host == this) {
        if (m_badge)
            m_badge->hide();
        return;
    }
    // A badge left on a different host, as after the title moved to another window, is replaced by
    // one on the present host.
    if (!m_badge || m_badge->parentWidget() != host) {
        delete m_badge.data();
        m_badge = new MessageBadge(host);
    }
    auto *badge = static_cast<MessageBadge *>(m_badge.data());
    badge->setText(*message);
    // Its top trailing corner on the field's, 36 lower.
    const QPoint corner = host->mapFromGlobal(m_field->mapToGlobal(QPoint(m_field->width(), 0)));
    // The text was set first because the badge's width is needed here. With the field's corner at
    // (300, 10) and a badge 160 wide, it goes to (140, 46).
    badge->move(corner.x() - badge->width(), int(corner.y() + badgeDrop));
    badge->show();
    badge->raise();
}

} // namespace corvelle
