/*
 * Shows the result of an update check in a fixed-size window with one or two buttons. present
 * keeps a single shared window and passes each result to showResult, which sets the texts and the
 * page address and then lays out the buttons. That address also decides what the primary button
 * does: with a valid one it opens the page, otherwise it just closes the window. The keyboard
 * takes the same route by clicking the primary button.
 */
#include "app/window/update_result_window.h"

#include "app/ui/theme.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace corvelle {

namespace {

constexpr int padding = 20;
constexpr int titleGap = 8;
constexpr int buttonHeight = 30;
constexpr int buttonSpacing = 8;
constexpr int buttonTextInset = 14;
constexpr qreal buttonRadius = 8;
const QColor background(0x1B, 0x1B, 0x21);
const QColor titleColor(0xF4, 0xF4, 0xF6);
const QColor messageColor(0xC8, 0xC8, 0xD0);
const QColor secondaryFill(0x2A, 0x2A, 0x33);
const QColor secondaryBorder(0x3A, 0x3A, 0x45);

QFont titleFont()
{
    return Theme::font(15, QFont::DemiBold);
}

QFont messageFont()
{
    return Theme::font(13, QFont::Normal);
}

QFont buttonFont()
{
    return Theme::font(12, QFont::Medium);
}

// A QPointer turns null when the window is destroyed, so after a close has deleted it, present
// builds a new one instead of using a dangling pointer.
QPointer<UpdateResultWindow> g_window;

} // namespace

// A flat rounded button: accent fill for the main action, a raised grey one otherwise.
class UpdateWindowButton : public QAbstractButton {
public:
    UpdateWindowButton(bool primary, QWidget *parent)
        : QAbstractButton(parent)
        , m_primary(primary)
    {
        setCursor(Qt::PointingHandCursor);
        // Without focus on the buttons, Return, Enter and Escape go to the window's own key
        // handler.
        setFocusPolicy(Qt::NoFocus);
        // Hover tracking makes Qt repaint the button when the pointer enters or leaves, which the
        // underMouse test in paintEvent relies on.
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override
    {
        return { QFontMetrics(buttonFont()).horizontalAdvance(text()) + 2 * buttonTextInset, buttonHeight };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the one-pixel border on whole pixels and keeps it inside
        // the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, buttonRadius, buttonRadius);
        QColor fill = m_primary ? Theme::accent() : secondaryFill;
        // Pressed is tested before hovered, since the pointer is normally over a button that is
        // being pressed.
        if (isDown())
            fill = fill.darker(115);
        else if (underMouse())
            fill = fill.lighter(112);
        painter.fillPath(path, fill);
        if (!m_primary) {
            painter.setPen(QPen(secondaryBorder, 1));
            painter.drawPath(path);
        }
        painter.setPen(m_primary ? Qt::white : titleColor);
        painter.setFont(buttonFont());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_primary;
};

// The opener can be passed in, which lets a caller observe or replace the opening of pages; an
// empty one falls back to the desktop's handler.
UpdateResultWindow::UpdateResultWindow(std::function<void(const QUrl &)> openURL, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_openURL(std::move(openURL))
{
    if (!m_openURL)
        m_openURL = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    setObjectName(QStringLiteral("update"));
    setWindowTitle(QStringLiteral("Software Update"));
    setFixedSize(windowWidth, windowHeight);
    // Qt no longer clears the background with this attribute, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_primary = new UpdateWindowButton(true, this);
    m_secondary = new UpdateWindowButton(false, this);
    // The address is read at click time, so one connection serves each result shown later.
    connect(m_primary, &QAbstractButton::clicked, this, [this] {
        if (m_pageURL.isValid())
            openPage();
        else
            close();
    });
    connect(m_secondary, &QAbstractButton::clicked, this, &QWidget::close);
}

UpdateResultWindow *UpdateResultWindow::current()
{
    return g_window;
}

void UpdateResultWindow::present(const UpdateCheckResult &result)
{
    if (!g_window) {
        g_window = new UpdateResultWindow();
        // Only the shared window deletes itself on close; one constructed directly stays with
        // whoever made it.
        g_window->setAttribute(Qt::WA_DeleteOnClose);
    }
    g_window->showResult(result);
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
}

void UpdateResultWindow::showResult(const UpdateCheckResult &result)
{
    // The window may be reused, so the address of an earlier result is dropped first. Otherwise
    // the OK button of a later result would open the old page.
    m_pageURL = QUrl();
    QString primaryText = QStringLiteral("OK");
    QString secondaryText;
    switch (result.kind) {
    case UpdateCheckResult::Kind::updateAvailable:
        m_title = QStringLiteral("Wendlow %1 is available").arg(result.availableVersion);
        m_message = QStringLiteral("You have version %1. The download page has the new version and what "
                                   "changed.")
                        .arg(result.currentVersion);
        m_pageURL = result.pageURL;
        primaryText = QStringLiteral("Open download page");
        secondaryText = QStringLiteral("Later");
        break;
    case UpdateCheckResult::Kind::upToDate:
        m_title = QStringLiteral("Wendlow is up to date");
        m_message = QStringLiteral("Version %1 is the newest version.").arg(result.currentVersion);
        break;
    case UpdateCheckResult::Kind::failed:
        m_title = QStringLiteral("Couldn't check for updates");
        m_message = result.failure;
        break;
    case UpdateCheckResult::Kind::noFeed:
        m_title = QStringLiteral("Couldn't check for updates");
        m_message = QStringLiteral("This copy of Wendlow has no update address.");
        break;
    }
    m_primary->setText(primaryText);
    m_secondary->setText(secondaryText);
    // An empty secondary text stands for a single-button result: the button is hidden here and
    // layoutButtons skips it.
    m_secondary->setVisible(!secondaryText.isEmpty());
    // Must follow the text changes, because the button widths are measured from their texts.
    layoutButtons();
    update();
}

// The window closes whatever the scheme is; an address that is not https is simply not opened.
void UpdateResultWindow::openPage()
{
    // The feed parser lets only https pages through; checked again at the edge that opens them.
    if (m_pageURL.scheme() == QLatin1String("https"))
        m_openURL(m_pageURL);
    close();
}

// Fills the bottom row from right to left, the primary button first. At 420 by 164 the right edge
// starts at 400 and the top is 114; a primary button 150 wide gets x 250, and the next one ends at
// 242.
void UpdateResultWindow::layoutButtons()
{
    int right = width() - padding;
    const int top = height() - padding - buttonHeight;
    for (UpdateWindowButton *button : { m_primary, m_secondary }) {
        if (button->text().isEmpty())
            continue;
        const int buttonWidth = button->sizeHint().width();
        button->setGeometry(right - buttonWidth, top, buttonWidth, buttonHeight);
        right -= buttonWidth + buttonSpacing;
    }
}

void UpdateResultWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

void UpdateResultWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_primary->click();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void UpdateResultWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), background);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const int textWidth = width() - 2 * padding;
    painter.setFont(titleFont());
    painter.setPen(titleColor);
    // The wrapped title is measured first, because a title of two lines has to push the message
    // down.
    const QRect titleBox = painter.boundingRect(QRect(padding, padding, textWidth, height()),
        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_title);
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_title);

    painter.setFont(messageFont());
    painter.setPen(messageColor);
    // QRect::bottom is the last row inside the box, hence the added 1. A title 18 high ends at row
    // 37, so the message starts at 46 and has 60 rows before its limit at 106.
    const int messageTop = titleBox.bottom() + 1 + titleGap;
    const int messageBottom = height() - padding - buttonHeight - titleGap;
    // The lower bound of 0 keeps the height from turning negative when a tall title uses up the
    // room.
    painter.drawText(QRect(padding, messageTop, textWidth, std::max(0, messageBottom - messageTop)),
        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_message);
}

} // namespace corvelle
