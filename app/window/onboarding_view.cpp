/*
 * Runs the first-run permission sheet as a state machine with three pages. The stage decides the
 * size, the visible buttons and what is painted: setStage() stores it, refresh() brings the child
 * buttons into line and schedules a repaint, and paintEvent() draws the text and tiles around
 * them. A timer asks the permission centre for readings, whose statusChanged signal may move the
 * stage through checkStage(). Button positions and painted rows are worked out separately from the
 * same metrics, so the two have to change together. The overlay at the end ties the view's stage
 * and visibility to AppState.
 */
#include "app/window/onboarding_view.h"

#include <utility>

#include "app/state/app_state.h"
#include "app/ui/app_mark.h"
#include "app/ui/rec_button_label.h"
#include "app/ui/rec_button_styles.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/styled_button.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QSettings>
#include <QTimer>

#include <cmath>

namespace corvelle {

namespace {

const QColor primaryText(0xF4, 0xF4, 0xF6);
const QColor secondaryText(0xA0, 0xA0, 0xAD);
const QColor mutedText(0x8A, 0x8A, 0x96);
const QColor lightText(0xE6, 0xE6, 0xEA);
const QColor violet(0xA8, 0x95, 0xFF);
const QColor violetTile(0x2A, 0x24, 0x40);
const QColor greyTile(0x22, 0x22, 0x2A);
const QColor rowFill(0x1B, 0x1B, 0x21);
const QColor rowBorder(0x26, 0x26, 0x2E);
const QColor grantedText(0x6F, 0xD3, 0xA8);
const QColor grantedFill(0x15, 0x24, 0x1E);
const QColor warning(0xF5, 0xB8, 0x3D);
const QColor warningTile(0x3A, 0x2A, 0x14);

constexpr double sheetRadius = 12;

// One line of the welcome page: a symbol in a tile, with a title above a detail text. The strings
// are UTF-8 literals and are converted when measured and when drawn.
struct Promise {
    const char *symbol;
    const char *title;
    const char *detail;
};
constexpr Promise promises[] = {
    { "display", "Record a window, a screen or a region", "With your camera and voice, if you like." },
    { "film", "Auto-zoom, captions and clean cuts", "Done for you; change anything after." },
    { "lock", "Everything stays on this computer", "No account, no uploads." },
};

// The first and last steps quote the labels of the two buttons on this page, which are set in the
// OnboardingView constructor, so a renamed button needs its step changed too.
const char *const steps[] = {
    "Click Open system settings below",
    "Turn on screen recording for Wendlow",
    "Come back and click Quit and reopen (Wendlow needs a restart)",
};

// Rounded up to a whole pixel, so that a rect of this height holds the line and the offsets summed
// from it stay whole.
double lineHeight(const QFont &font)
{
    return std::ceil(QFontMetricsF(font).height());
}
double textWidth(const QFont &font, const QString &text)
{
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

// Draws the symbol as a square of the given side in the middle of the tile. The image is requested
// at the device's pixel ratio and drawn into a rect in logical units, which keeps it sharp on
// scaled screens. A symbol without an image leaves the tile empty.
void drawSymbol(QPainter &painter, const QRectF &tile, const QString &name, double side, const QColor &tint)
{
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage image = Symbols::image(name, side, tint, ratio);
    if (image.isNull())
        return;
    const QRectF target(tile.center().x() - side / 2, tile.center().y() - side / 2, side, side);
    painter.drawImage(target, image);
}

void drawText(QPainter &painter, const QRectF &rect, const QFont &font, const QColor &color,
    const QString &text, int flags = Qt::AlignLeft | Qt::AlignVCenter)
{
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, flags, text);
}

// The button belongs to its parent widget, while the style is shared between buttons. It starts at
// its size hint; placeRow() reads the hint again when it positions the button.
StyledButton *makeButton(std::shared_ptr<const ButtonStyle> style, const QString &title,
    std::optional<QString> icon, QWidget *parent)
{
    auto *button = new StyledButton(std::move(style), RecButtonLabel { title, std::move(icon) }, parent);
    button->resize(button->sizeHint());
    return button;
}

} // namespace

// The list is built once and lives as long as the program, so callers may keep the reference.
// layoutButtons() and paintPermissions() both walk it in this order, which is what puts each
// button on its own row.
const QList<Permissions::Row> &Permissions::rows()
{
    static const QList<Row> rows {
        { PermissionKind::screen, true, QStringLiteral("display"),
            QStringLiteral("To capture the window, screen or region you pick.") },
        { PermissionKind::camera, false, QStringLiteral("video"),
            QStringLiteral("For the bubble with your face.") },
        { PermissionKind::microphone, false, QStringLiteral("mic"),
            QStringLiteral("For your voice and captions.") },
    };
    return rows;
}

QString Permissions::title(PermissionKind kind)
{
    return permissionTitle(kind);
}

OnboardingView::OnboardingView(PermissionCenter &perms, std::function<void()> onFinish, QWidget *parent)
    : QWidget(parent)
    , m_perms(perms)
    , m_onFinish(std::move(onFinish))
{
    const auto primary34 = std::make_shared<RecPrimaryButtonStyle>(34);
    const auto primary32 = std::make_shared<RecPrimaryButtonStyle>(32);
    const auto ghost = std::make_shared<RecGhostButtonStyle>();
    m_mark = new AppMark(true, this);
    m_mark->setAccessibleName(QStringLiteral("Wendlow app icon"));
    m_getStarted = makeButton(primary34, QStringLiteral("Get started"), QStringLiteral("arrow.right"), this);
    m_continue = makeButton(primary34, QStringLiteral("Continue"), QStringLiteral("arrow.right"), this);
    m_skip = makeButton(ghost, QStringLiteral("Skip for now"), std::nullopt, this);
    m_quitAndReopen = makeButton(std::make_shared<RecSecondaryButtonStyle>(32),
        QStringLiteral("Quit and reopen"), QStringLiteral("arrow.counterclockwise"), this);
    m_openSettings
        = makeButton(primary34, QStringLiteral("Open system settings"), QStringLiteral("arrow.right"), this);
    for (const Permissions::Row &row : Permissions::rows()) {
        auto *button = makeButton(primary32, QStringLiteral("Allow"), std::nullopt, this);
        // Copied so that the connection holds its own value and not a reference to the loop's row.
        const PermissionKind kind = row.kind;
        connect(button, &QAbstractButton::clicked, this, [this, kind] { m_perms.request(kind); });
        m_rowButtons.insert(kind, button);
    }

    // Continue and Skip end the sheet in the same way. They differ in that refresh() keeps
    // Continue disabled until screen capture is granted, while Skip works without it.
    auto finish = [this] {
        if (m_onFinish)
            m_onFinish();
    };
    connect(m_getStarted, &QAbstractButton::clicked, this, &OnboardingView::getStarted);
    connect(m_continue, &QAbstractButton::clicked, this, finish);
    connect(m_skip, &QAbstractButton::clicked, this, finish);
    connect(m_quitAndReopen, &QAbstractButton::clicked, this, [this] { m_perms.relaunch(); });
    connect(m_openSettings, &QAbstractButton::clicked, this, &OnboardingView::openSystemSettings);
    connect(&m_perms, &PermissionCenter::notFoundChanged, this, qOverload<>(&QWidget::update));
    connect(&m_perms, &PermissionCenter::statusChanged, this, [this] {
        // checkStage() refreshes only through a change of stage, so a new status on the same page
        // needs this call to update its buttons and badges.
        refresh();
        // The answer of a tick's reading moves the stage; other changes only redraw.
        if (std::exchange(m_tickReading, false))
            checkStage();
    });
    // Gives the buttons their first visibility, labels and positions; setStage() would not do it
    // for the initial welcome stage, since it returns early on an unchanged value.
    refresh();
}

void OnboardingView::setStage(OnboardingStage stage)
{
    // This also ends the round trip with the overlay: stageChanged writes the stage to AppState,
    // whose own signal calls back here with the value already held. It works because m_stage is
    // assigned before the signal goes out.
    if (m_stage == stage)
        return;
    m_stage = stage;
    refresh();
    Q_EMIT stageChanged();
}

QSize OnboardingView::pageSize(OnboardingStage stage)
{
    return stage == OnboardingStage::screenOff ? QSize(560, 400) : QSize(560, 520);
}

PermissionStatus OnboardingView::statusOf(PermissionKind kind) const
{
    // A kind the centre has no entry for counts as not determined, so its row offers Allow and the
    // stage does not move to screenOff.
    return m_perms.status().value(kind, PermissionStatus::notDetermined);
}

bool OnboardingView::rowAllowed(PermissionKind kind) const
{
    return statusOf(kind) == PermissionStatus::granted;
}

void OnboardingView::tick()
{
    // The reading comes back through statusChanged, which checks the stage again.
    m_tickReading = true;
    m_perms.refreshInBackground();
    // Checks against the status already held, without waiting for the new reading.
    checkStage();
}

void OnboardingView::checkStage()
{
    // The welcome page matches neither test, so it stays until getStarted() leaves it. An
    // undetermined screen permission moves nothing either: only a grant leaves screenOff, and only
    // a denial leaves the permissions page.
    if (m_stage == OnboardingStage::screenOff && m_perms.screenGranted())
        setStage(OnboardingStage::permissions);
    if (m_stage == OnboardingStage::permissions
        && statusOf(PermissionKind::screen) == PermissionStatus::denied)
        setStage(OnboardingStage::screenOff);
}

void OnboardingView::getStarted()
{
    // Recorded as soon as the welcome page is left, so it holds even if the sheet is never
    // finished.
    QSettings().setValue(welcomeSeenKey, true);
    // Only an outright denial skips ahead to screenOff; an undetermined permission still goes to
    // the page with its Allow button.
    setStage(statusOf(PermissionKind::screen) == PermissionStatus::denied ? OnboardingStage::screenOff
                                                                          : OnboardingStage::permissions);
}

void OnboardingView::openSystemSettings()
{
    m_perms.openSettings(PermissionKind::screen);
}

// Goes through click() so that the default key runs the same connections as the mouse. The two
// pages other than permissions have a default button that refresh() never disables.
void OnboardingView::activateDefault()
{
    switch (m_stage) {
    case OnboardingStage::welcome:
        m_getStarted->click();
        break;
    case OnboardingStage::permissions:
        if (m_continue->isEnabled())
            m_continue->click();
        break;
    case OnboardingStage::screenOff:
        m_openSettings->click();
        break;
    }
}

void OnboardingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A show event can arrive while the timer is still running; a second timer would double the
    // ticks and leave the first one without a pointer to delete it by. The first tick comes one
    // full interval after the start.
    if (m_timer)
        return;
    // A fresh timer for each presentation, gone again when the sheet hides.
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(tickMs);
    connect(m_timer, &QTimer::timeout, this, &OnboardingView::tick);
    m_timer->start();
}

void OnboardingView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The QPointer becomes null with the delete, which is what showEvent() and tickRunning() test.
    // Deleting null is harmless, so a hide without a timer needs no check.
    delete m_timer;
}

void OnboardingView::refresh()
{
    // The size comes first because the mark is centred with width() below. At 560 wide its left
    // edge is 560 / 2 - 30 = 250.
    setFixedSize(pageSize(m_stage));
    const bool welcome = m_stage == OnboardingStage::welcome;
    const bool permissions = m_stage == OnboardingStage::permissions;
    const bool screenOff = m_stage == OnboardingStage::screenOff;
    m_getStarted->setVisible(welcome);
    m_mark->setVisible(welcome);
    // The top of 32 and the height of 60 are repeated in paintWelcome(), which leaves room for the
    // mark before it draws the word mark.
    m_mark->setGeometry(width() / 2 - 30, 32, 60, 60);
    m_continue->setVisible(permissions);
    m_skip->setVisible(permissions);
    m_continue->setEnabled(m_perms.screenGranted());
    m_quitAndReopen->setVisible(screenOff);
    m_openSettings->setVisible(screenOff);
    for (auto it = m_rowButtons.begin(); it != m_rowButtons.end(); ++it) {
        const PermissionStatus status = statusOf(it.key());
        StyledButton *button = it.value();
        // Only the label depends on the denial; a click calls request() for the kind in both
        // cases.
        button->setLabel(RecButtonLabel {
            status == PermissionStatus::denied ? QStringLiteral("Open Settings") : QStringLiteral("Allow"),
            std::nullopt });
        button->resize(button->sizeHint());
        // A granted row has no button, since paintPermissions() draws the Allowed capsule in the
        // same place.
        button->setVisible(permissions && status != PermissionStatus::granted);
    }
    // Has to come after the labels are set, because the positions are derived from the size hints
    // and Open Settings is a different width from Allow.
    layoutButtons();
    update();
}

// ---- layout

namespace {

// These three measures are shared by the button layout and the painting, and keep the row buttons
// inside their painted frames.
constexpr double rowPadding = 14;
constexpr double rowTile = 36;
constexpr double rowsSpacing = 16;

// This font and those below are used for measuring as well as drawing, so a change in one place
// moves the rows and their text together.
QFont permissionsTitleFont()
{
    return Theme::font(20, QFont::Bold);
}
QFont bodyFont13()
{
    return Theme::font(13);
}
QFont rowTitleFont()
{
    return Theme::font(13, QFont::DemiBold);
}
QFont detailFont()
{
    return Theme::font(12);
}
QFont badgeFont()
{
    return Theme::font(10, QFont::DemiBold);
}

const QString permissionsSubtitle
    = QStringLiteral("The system asks once for each. You can change these any time in system settings.");

// Places the buttons of a bottom row right to left from `right`, 8 apart, centred on one line.
void placeRow(const QList<StyledButton *> &rightToLeft, double right, double centreY)
{
    // x is the right edge still free. With right = 528 and widths 120 and 100, the first button
    // starts at 408, x drops to 400 after the gap, and the second starts at 300.
    double x = right;
    for (StyledButton *button : rightToLeft) {
        const QSize size = button->sizeHint();
        x -= size.width();
        button->setGeometry(
            int(std::round(x)), int(std::round(centreY - size.height() / 2.0)), size.width(), size.height());
        x -= 8;
    }
}

} // namespace

// Top of the first row: margin, title, gap, wrapped subtitle and spacing. With a title 24 high and
// a subtitle of 32 it is 28 + 24 + 6 + 32 + 16 = 106. The wrap width of 496 is the page width of
// 560 less 32 on each side and must equal contentWidth in paintPermissions(), or the subtitle
// would wrap differently from how it was measured.
double OnboardingView::permissionRowsTop() const
{
    const double subtitleHeight
        = QFontMetricsF(bodyFont13())
              .boundingRect(QRectF(0, 0, 496, 1000), Qt::TextWordWrap, permissionsSubtitle)
              .height();
    return 28 + lineHeight(permissionsTitleFont()) + 6 + std::ceil(subtitleHeight) + rowsSpacing;
}

// The taller of the icon tile and the two text lines, plus padding above and below. The title line
// is at least 18, the height of the badge beside it. A title of 16 and a detail of 17 give 18 + 3
// + 17 = 38, which beats the tile's 36, so the row is 28 + 38 = 66 high.
double OnboardingView::permissionRowHeight() const
{
    const double text = std::max(18.0, lineHeight(rowTitleFont())) + 3 + lineHeight(detailFont());
    return 2 * rowPadding + std::max(rowTile, text);
}

// Positions only the buttons of the current stage; the others are hidden by refresh() and are
// placed when their stage comes. The bottom row is centred 41 above the page's lower edge, at 479
// on a page 520 high and at 359 on the screenOff page of 400.
void OnboardingView::layoutButtons()
{
    const QSize page = pageSize(m_stage);
    switch (m_stage) {
    case OnboardingStage::welcome:
        placeRow({ m_getStarted }, page.width() - 36, page.height() - 24 - 17);
        break;
    case OnboardingStage::permissions: {
        placeRow({ m_continue, m_skip }, page.width() - 32, page.height() - 24 - 17);
        double y = permissionRowsTop();
        const double height = permissionRowHeight();
        for (const Permissions::Row &row : Permissions::rows()) {
            // The right edge is 32 + 496 - 14 = 514, where the Allowed capsule of
            // paintPermissions() ends too. Granted rows are placed as well, although their button
            // is hidden.
            placeRow({ m_rowButtons.value(row.kind) }, 32 + 496 - rowPadding, y + height / 2);
            y += height + rowsSpacing;
        }
        break;
    }
    case OnboardingStage::screenOff:
        placeRow({ m_openSettings, m_quitAndReopen }, page.width() - 32, page.height() - 24 - 17);
        break;
    }
}

// ---- painting

void OnboardingView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    RoundedShape::fill(painter, rect(), sheetRadius, Theme::surface());
    switch (m_stage) {
    case OnboardingStage::welcome:
        paintWelcome(painter);
        break;
    case OnboardingStage::permissions:
        paintPermissions(painter);
        break;
    case OnboardingStage::screenOff:
        paintScreenOff(painter);
        break;
    }
}

void OnboardingView::paintWelcome(QPainter &painter)
{
    const double centre = width() / 2.0;
    double y = 32;
    y += 60 + 22; // the pulsing mark is a child widget

    // The word mark fitted to a height of 26.
    const QSizeF word(26 * BrandAssets::aspectRatio(BrandAssets::Asset::wordmark), 26);
    const QImage wordmark = BrandAssets::image(BrandAssets::Asset::wordmark, word, devicePixelRatioF());
    if (!wordmark.isNull()) {
        // The image counts device pixels, so it is divided by its ratio to get logical units: 52
        // pixels at a ratio of 2 are 26 high.
        const QSizeF size = QSizeF(wordmark.size()) / wordmark.devicePixelRatio();
        painter.drawImage(QRectF(centre - size.width() / 2, y + (26 - size.height()) / 2, size.width(), size.height()),
            wordmark);
    }
    // Advances even when the word mark has no image, so the text below keeps its place.
    y += 26 + 6;
    const QFont subtitle = Theme::font(14);
    drawText(painter, QRectF(0, y, width(), lineHeight(subtitle)), subtitle, secondaryText,
        QStringLiteral("Record your screen, then make it look good."), Qt::AlignCenter);
    y += lineHeight(subtitle) + 22;

    const QFont title = Theme::font(13, QFont::DemiBold);
    const QFont detail = Theme::font(12);
    // The widest title or detail sets the column, so that icons and text can be centred as one
    // block while each row still starts at the same left edge. A column of 236 makes the block 280
    // wide and puts left at 280 - 140 = 140 on the page of 560.
    double textColumn = 0;
    for (const Promise &promise : promises) {
        textColumn = std::max({ textColumn, textWidth(title, QString::fromUtf8(promise.title)),
            textWidth(detail, QString::fromUtf8(promise.detail)) });
    }
    const double stackWidth = 32 + 12 + textColumn;
    const double left = std::round(centre - stackWidth / 2);
    const double rowHeight = std::max(32.0, lineHeight(title) + 2 + lineHeight(detail));
    for (const Promise &promise : promises) {
        const QRectF tile(left, y, 32, 32);
        RoundedShape::fill(painter, tile, 8, violetTile);
        drawSymbol(painter, tile, QString::fromUtf8(promise.symbol), 14, violet);
        const double textX = left + 32 + 12;
        drawText(painter, QRectF(textX, y, textColumn, lineHeight(title)), title, primaryText,
            QString::fromUtf8(promise.title));
        drawText(painter, QRectF(textX, y + lineHeight(title) + 2, textColumn, lineHeight(detail)), detail,
            mutedText, QString::fromUtf8(promise.detail));
        y += rowHeight + 14;
    }
}

void OnboardingView::paintPermissions(QPainter &painter)
{
    const double left = 32;
    const double contentWidth = width() - 64;
    double y = 28;
    const QFont title = permissionsTitleFont();
    drawText(painter, QRectF(left, y, contentWidth, lineHeight(title)), title, primaryText,
        QStringLiteral("Let Wendlow see and hear"));
    y += lineHeight(title) + 6;
    // The height of 200 is only room for the wrapped lines; with top alignment the text takes what
    // it needs, and the rows start at the measured height.
    drawText(painter, QRectF(left, y, contentWidth, 200), bodyFont13(), secondaryText, permissionsSubtitle,
        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);

    // Taken from the function that layoutButtons() uses and not added up from y, so that frames
    // and buttons start at the same height.
    y = permissionRowsTop();
    const double height = permissionRowHeight();
    const QFont rowTitle = rowTitleFont();
    const QFont detail = detailFont();
    const QFont badge = badgeFont();
    for (const Permissions::Row &row : Permissions::rows()) {
        const QRectF frame(left, y, contentWidth, height);
        RoundedShape::fill(painter, frame, 10, rowFill);
        RoundedShape::border(painter, frame, 10, rowBorder);

        const QRectF tile(left + rowPadding, frame.center().y() - rowTile / 2, rowTile, rowTile);
        RoundedShape::fill(painter, tile, 9, greyTile);
        drawSymbol(painter, tile, row.icon, 16, lightText);

        const double textX = tile.right() + 14;
        const double titleLine = std::max(18.0, lineHeight(rowTitle));
        // Centres title, gap and detail as one block on the row, whichever of tile and text set
        // the row's height.
        const double textTop = frame.center().y() - (titleLine + 3 + lineHeight(detail)) / 2;
        const QString name = Permissions::title(row.kind);
        drawText(painter, QRectF(textX, textTop, textWidth(rowTitle, name) + 1, titleLine), rowTitle,
            primaryText, name);

        const QString badgeText = row.required ? QStringLiteral("Required") : QStringLiteral("Optional");
        // Starts 8 after the name and is centred on the title line. The 12 added to the width
        // leaves 6 on each side of the text.
        const QRectF badgeRect(textX + textWidth(rowTitle, name) + 8, textTop + (titleLine - 18) / 2,
            textWidth(badge, badgeText) + 12, 18);
        RoundedShape::fill(painter, badgeRect, 4, row.required ? violetTile : greyTile);
        drawText(painter, badgeRect, badge, row.required ? violet : mutedText, badgeText, Qt::AlignCenter);
        // A camera or sound server that Allow could not find says so in place of the detail.
        const bool notFound = m_perms.notFound(row.kind) && !rowAllowed(row.kind);
        // The warning is dropped once the row is allowed, even if the centre still reports the
        // device as not found.
        drawText(painter, QRectF(textX, textTop + titleLine + 3, 300, lineHeight(detail)), detail,
            notFound ? warning : mutedText, notFound ? notFoundText(row.kind) : row.detail);

        if (rowAllowed(row.kind)) {
            const QFont allowed = Theme::font(12, QFont::DemiBold);
            const QString text = QStringLiteral("Allowed");
            const double symbol = 10;
            // Padding, text, gap, check mark and padding: a text 48 wide gives 10 + 48 + 6 + 10 +
            // 10 = 84.
            const double capsuleWidth = 10 + textWidth(allowed, text) + 6 + symbol + 10;
            const QRectF capsule(
                frame.right() - rowPadding - capsuleWidth, frame.center().y() - 14, capsuleWidth, 28);
            RoundedShape::fill(painter, capsule, 14, grantedFill);
            drawText(painter, QRectF(capsule.left() + 10, capsule.top(), textWidth(allowed, text) + 1, 28),
                allowed, grantedText, text);
            drawSymbol(painter,
                QRectF(capsule.right() - 10 - symbol, capsule.center().y() - symbol / 2, symbol, symbol),
                QStringLiteral("checkmark"), symbol, grantedText);
        }
        y += height + rowsSpacing;
    }
}

void OnboardingView::paintScreenOff(QPainter &painter)
{
    const double left = 32;
    const double contentWidth = width() - 64;
    double y = 28;
    const QRectF tile(left, y, 40, 40);
    RoundedShape::fill(painter, tile, 10, warningTile);
    drawSymbol(painter, tile, QStringLiteral("exclamationmark.triangle"), 18, warning);
    // The 52 taken off is the tile's 40 plus the gap of 12, so the heading ends at the right
    // margin.
    drawText(painter, QRectF(tile.right() + 12, y, contentWidth - 52, 40), Theme::font(18, QFont::Bold),
        primaryText, QStringLiteral("Screen Recording is turned off"));
    y += 40 + 16;

    const QFont body = bodyFont13();
    drawText(painter, QRectF(left, y, contentWidth, lineHeight(body)), body, secondaryText,
        QStringLiteral("Wendlow can\u2019t record without it. Turning it on takes three steps:"));
    y += lineHeight(body) + 16;

    const QFont number = Theme::font(11, QFont::Bold);
    int index = 1;
    for (const char *step : steps) {
        const QRectF circle(left, y, 24, 24);
        // Cleared for each circle, because drawText() leaves its text colour as the pen and the
        // ellipse would get an outline from the second step on.
        painter.setPen(Qt::NoPen);
        painter.setBrush(greyTile);
        painter.drawEllipse(circle);
        drawText(painter, circle, number, lightText, QString::number(index++), Qt::AlignCenter);
        drawText(painter, QRectF(circle.right() + 12, y, contentWidth - 36, 24), body, lightText,
            QString::fromUtf8(step));
        y += 24 + 10;
    }
}

// ---- the layer

OnboardingOverlay::OnboardingOverlay(AppState &app, std::function<void()> onFinish, QWidget *parent)
    : SheetOverlay(parent)
    , m_app(app)
{
    setObjectName(QStringLiteral("onboarding"));
    // The fallback captures this, so it relies on the overlay outliving the view's use of it.
    if (!onFinish) {
        onFinish = [this] {
            QSettings().setValue(welcomeSeenKey, true);
            m_app.setShowPermissions(false);
        };
    }
    m_view = new OnboardingView(app.permissions(), std::move(onFinish));
    // Set before the connections below, so that taking over the stored stage is not reported back
    // to AppState as a change.
    m_view->setStage(app.onboardingStage());
    setContent(m_view);
    setDefaultAction([this] { m_view->activateDefault(); });
    connect(
        m_view, &OnboardingView::stageChanged, this, [this] { m_app.setOnboardingStage(m_view->stage()); });
    // The other half of the two-way binding; the equality check in setStage() keeps the two
    // signals from calling each other without end.
    connect(&m_app, &AppState::onboardingStageChanged, this,
        [this] { m_view->setStage(m_app.onboardingStage()); });
    setShownWhile([this] { return m_app.showPermissions(); });
    connect(&m_app, &AppState::showPermissionsChanged, this, &OnboardingOverlay::follow);
    // The signal reports only later changes, so the current value has to be applied once here.
    follow();
}

void OnboardingOverlay::follow()
{
    setVisible(m_app.showPermissions());
}

} // namespace corvelle
