/*
 * Builds the record setup screen: the camera card on the left and a fixed-width panel of recording
 * options on the right. The panel's controls write to the recording controller, whose change
 * signals then run the refresh methods that bring the widgets in line, so the controller holds the
 * state and the widgets show it. The outer view follows the current pane and the closing of its
 * window, and tells the controller whether the setup is visible. While it is, a timer refreshes
 * the permissions; the camera starts with it, but is left running if a take is in progress when
 * the setup goes away.
 */
#include "app/setup/record_setup_view.h"

#include "app/recording/camera_manager.h"
#include "app/setup/camera_card.h"
#include "app/setup/notes_editor.h"
#include "app/setup/setup_text.h"
#include "app/setup/source_options.h"
#include "app/setup/source_pickers.h"
#include "app/state/app_state.h"
#include "app/ui/focus_ring.h"
#include "app/ui/note_target.h"
#include "app/ui/rec_button_label.h"
#include "app/ui/rec_button_styles.h"
#include "app/ui/rec_controls.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/styled_button.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QVBoxLayout>

#include <cmath>

namespace corvelle {

// The start button works only when the controller is idle, screen recording is granted and, in
// window mode, a window has been chosen. With an idle controller, access granted and no window ID,
// window mode gives true and display mode false. The test is whether an ID is present, not its
// value. Region mode without a region does not disable the button here.
bool startDisabled(RecordingController::State state, bool screenGranted, SourceMode mode, std::optional<std::uint32_t> windowID)
{
    return state != RecordingController::State::idle || !screenGranted || (mode == SourceMode::window && !windowID);
}

namespace {

const QColor labelColor(0xA0, 0xA0, 0xAD);
const QColor separatorColor(0x26, 0x26, 0x2E);

QString modeName(SourceMode mode)
{
    switch (mode) {
    case SourceMode::display: return QStringLiteral("Display");
    case SourceMode::window: return QStringLiteral("Window");
    case SourceMode::region: return QStringLiteral("Region");
    }
    return {};
}

QString modeSymbol(SourceMode mode)
{
    switch (mode) {
    case SourceMode::display: return QStringLiteral("display");
    case SourceMode::window: return QStringLiteral("macwindow");
    case SourceMode::region: return QStringLiteral("rectangle.dashed");
    }
    // Reached only by a value outside the three modes; the switch has no default, so the compiler
    // can warn when a new mode is not handled.
    return {};
}

class Separator : public QWidget {
public:
    explicit Separator(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), separatorColor); }
};

// The footer's error box: the controller's text on the raised fill.
class ErrorBox : public SetupText {
public:
    explicit ErrorBox(QWidget *parent)
        : SetupText(QString(), Theme::font(12), Theme::textSecondary(), parent)
    {
        setWrap(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setContentsMargins(10, 10, 10, 10);
    }
    // The text wraps inside 10 points of padding on all sides. At a width of 452 it gets 432, and
    // if it then needs 30 in height the box asks for 50. The paddings here, in sizeHint and in
    // paintEvent must stay equal, or the text will be cut.
    int heightForWidth(int width) const override { return SetupText::heightForWidth(width - 20) + 20; }
    // The footer's layout sizes the box by its hint, not its height for width, so the hint holds the
    // wrapped text at the width it was given; a new width asks again.
    QSize sizeHint() const override
    {
        const int single = SetupText::sizeHint().width() + 20;
        // Until the widget has been given a size, width() is only Qt's default, so the width of
        // the unwrapped text is used instead.
        return { single, heightForWidth(testAttribute(Qt::WA_Resized) ? width() : single) };
    }
    // A minimum width of 0 lets a long message wrap instead of widening the footer, while the
    // height still keeps room for all its lines.
    QSize minimumSizeHint() const override { return { 0, sizeHint().height() }; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // Asks for a new layout only when the width changes. The new layout may change the height,
        // and reacting to that as well would ask again for nothing.
        if (event->oldSize().width() != width())
            updateGeometry();
    }
    void paintEvent(QPaintEvent *) override
    {
        // Draws the text itself on top of the fill. The font has to match the one given to the
        // base class in the constructor, because heightForWidth measures with that one.
        QPainter painter(this);
        RoundedShape::fill(painter, rect(), 10, Theme::raised());
        painter.setFont(Theme::font(12));
        painter.setPen(Theme::textSecondary());
        painter.drawText(rect().adjusted(10, 10, -10, -10), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// The white dot after the start button's text.
LabelIcon recordDot()
{
    // Leaves out the label colour it is handed, so the dot stays white whatever colour the
    // button's text has. The painter is saved and restored because the label's other drawing
    // shares it.
    return { QSizeF(9, 9), [](QPainter &painter, const QRectF &rect, const QColor &) {
                painter.save();
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::NoPen);
                painter.setBrush(Qt::white);
                painter.drawEllipse(rect);
                painter.restore();
            } };
}

} // namespace

SourceTile::SourceTile(SourceMode mode, QWidget *parent)
    : QAbstractButton(parent)
    , m_mode(mode)
{
    setText(modeName(mode));
    setAccessibleName(modeName(mode));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(76);
    setCursor(Qt::PointingHandCursor);
    FocusRing::setRadius(this, 12);
}

void SourceTile::setSelected(bool selected)
{
    // Skips the repaint when nothing changes; refreshSource calls this on all the tiles at each
    // refresh.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void SourceTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor ink = m_selected ? QColor(0xA8, 0x95, 0xFF) : QColor(0xC9, 0xC9, 0xD1);
    RoundedShape::fill(painter, rect(), 12, m_selected ? QColor(0x2A, 0x24, 0x40) : QColor(0x1B, 0x1B, 0x21));
    if (m_selected)
        RoundedShape::border(painter, rect(), 12, Theme::accent(), 1.5);
    else
        RoundedShape::border(painter, rect(), 12, QColor(0x2C, 0x2C, 0x35), 1);
    const QFont font = Theme::font(13, QFont::DemiBold);
    const double textHeight = QFontMetricsF(font).height();
    // Centres icon, gap and text as one group. With a text height of 16 the group is 41 high, so
    // in the 76-point tile it starts at 17.5 and the text at 42.5.
    const double top = (height() - (18 + 7 + textHeight)) / 2;
    const QImage symbol = Symbols::image(modeSymbol(m_mode), 18, ink, devicePixelRatioF());
    // Without a symbol the icon's place stays empty and the text does not move.
    if (!symbol.isNull())
        painter.drawImage(QRectF(width() / 2.0 - 9, top, 18, 18), symbol);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(0, top + 18 + 7, width(), textHeight), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

// One class serves both devices. Most choices here test for the camera and treat any other kind as
// the microphone, so only those two kinds may be passed. A pick in the dropdown goes to the
// controller, and the controller's change signal comes back through refresh.
DeviceRow::DeviceRow(PermissionKind kind, RecordingController &rec, PermissionCenter &permissions, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_rec(rec)
    , m_permissions(permissions)
{
    const bool camera = kind == PermissionKind::camera;
    const QString empty = camera ? QStringLiteral("No camera") : QStringLiteral("No microphone");
    // An invalid QVariant stands for no device. The names are looked up when the label is needed,
    // so they follow the current device list. An ID that is no longer in it, such as that of an
    // unplugged camera, shows the same text as no device.
    m_dropdown = new RecDropdown(camera ? QStringLiteral("Camera") : QStringLiteral("Microphone"), [this, empty](const QVariant &option) {
        if (!option.isValid())
            return empty;
        for (const DeviceOption &d : devices())
            if (d.id == option.toString())
                return d.name;
        return empty;
    }, this);
    m_allow = new StyledButton(std::make_shared<RecSecondaryButtonStyle>(28),
        RecButtonLabel { QStringLiteral("Allow in Settings"), QStringLiteral("arrow.right") }, this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(34);
    connect(m_allow, &QAbstractButton::clicked, this, [this] { m_permissions.openSettings(m_kind); });
    connect(m_dropdown, &RecDropdown::selected, this, [this, camera](const QVariant &option) {
        const std::optional<QString> id = option.isValid() ? std::optional(option.toString()) : std::nullopt;
        if (camera)
            m_rec.setCameraID(id);
        else
            m_rec.setMicID(id);
    });
    connect(&permissions, &PermissionCenter::statusChanged, this, &DeviceRow::refresh);
    connect(&rec, camera ? &RecordingController::cameraIDChanged : &RecordingController::micIDChanged, this, &DeviceRow::refresh);
    // The manager may be null; the row then refreshes on permission and selection changes alone.
    if (CameraManager *manager = rec.camera().manager()) {
        connect(manager, &CameraManager::camerasChanged, this, &DeviceRow::refresh);
        connect(manager, &CameraManager::microphonesChanged, this, &DeviceRow::refresh);
    }
    refresh();
}

QList<DeviceOption> DeviceRow::devices() const
{
    return m_kind == PermissionKind::camera ? m_rec.camera().cameras() : m_rec.camera().microphones();
}

std::optional<QString> DeviceRow::selection() const
{
    return m_kind == PermissionKind::camera ? m_rec.cameraID() : m_rec.micID();
}

bool DeviceRow::blocked() const
{
    // A kind with no entry counts as not determined, so the dropdown stays until access is
    // actually denied.
    return m_permissions.status().value(m_kind, PermissionStatus::notDetermined) == PermissionStatus::denied;
}

QSize DeviceRow::sizeHint() const
{
    // 452 is what the 500-point panel leaves between its margins of 24.
    return { 452, 34 };
}

// Rebuilds the whole row from the controller and the permissions, so any of the connected signals
// can call it. The empty first option is the choice of no device. The options are set before the
// selection, so that the selection refers to the new list.
void DeviceRow::refresh()
{
    QList<QVariant> options { QVariant() };
    for (const DeviceOption &d : devices())
        options.append(d.id);
    m_dropdown->setOptions(options);
    const std::optional<QString> id = selection();
    m_dropdown->setSelection(id ? QVariant(*id) : QVariant());
    m_dropdown->setVisible(!blocked());
    m_allow->setVisible(blocked());
    // Called directly because the row's own size has not changed, so Qt would send no resize
    // event. The handler does not use its argument, which is why null will do.
    resizeEvent(nullptr);
    update();
}

void DeviceRow::resizeEvent(QResizeEvent *)
{
    m_dropdown->setGeometry(rect());
    const QSize allow = m_allow->sizeHint();
    m_allow->setGeometry(width() - allow.width(), (height() - allow.height()) / 2, allow.width(), allow.height());
}

// Draws only in the blocked state; otherwise the dropdown covers the row and brings its own text.
void DeviceRow::paintEvent(QPaintEvent *)
{
    if (!blocked())
        return;
    QPainter painter(this);
    painter.setFont(Theme::font(13, QFont::Medium));
    painter.setPen(labelColor);
    const QString title = m_kind == PermissionKind::camera ? QStringLiteral("Camera") : QStringLiteral("Microphone");
    painter.drawText(QRectF(0, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    const QString message = m_kind == PermissionKind::camera ? QStringLiteral("Camera access is off") : QStringLiteral("Microphone access is off");
    const QFont font = Theme::font(12);
    const double w = std::ceil(QFontMetricsF(font).horizontalAdvance(message));
    painter.setFont(font);
    painter.setPen(QColor(0xF5, 0xB8, 0x3D));
    // The message ends 12 points before the button, so the button must already be in place. With
    // the button at 312 and a message 130 wide, it runs from 170 to 300.
    painter.drawText(QRectF(m_allow->x() - 12 - w, 0, w, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, message);
}

RecordSetupPanel::RecordSetupPanel(AppState &app, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_rec(app.recorder())
{
    setFixedWidth(panelWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->setSpacing(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport and at least its height, so the stretch at the
    // end of the column has room to fill.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel's own fill shows through the scrolling column.
    QPalette clear = m_scroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    m_scroll->setPalette(clear);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setPalette(clear);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Has no parent yet: setWidget further down hands it to the scroll area, which then owns it.
    auto *content = new QWidget;
    content->setPalette(clear);
    content->setAutoFillBackground(false);
    ShellNav::setNoteTarget(content, QStringLiteral("record.devices"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(16);
    column->addWidget(new SetupText(QStringLiteral("New recording"), Theme::font(20, QFont::Bold), QColor(0xF4, 0xF4, 0xF6), content));
    column->addWidget(new SetupText(QStringLiteral("Record"), Theme::font(13, QFont::Medium), labelColor, content));

    auto *tiles = new QWidget(content);
    ShellNav::setNoteTarget(tiles, QStringLiteral("record.source"));
    auto *tileRow = new QHBoxLayout(tiles);
    tileRow->setContentsMargins(0, 0, 0, 0);
    tileRow->setSpacing(10);
    for (const SourceMode mode : { SourceMode::display, SourceMode::window, SourceMode::region }) {
        auto *tile = new SourceTile(mode, tiles);
        tileRow->addWidget(tile, 1);
        m_tiles.append(tile);
        // The click does not mark the tile itself. It sets the mode in the controller, and
        // refreshSource marks the tile when the change comes back.
        connect(tile, &QAbstractButton::clicked, this, [this, mode] { m_rec.setSourceMode(mode); });
    }
    column->addWidget(tiles);

    // The options of all three modes are created once and stay in the column. refreshSource hides
    // those of the other modes, and a hidden widget takes no space in the layout.
    m_displays = new DisplayPickerGrid(m_rec, content);
    column->addWidget(m_displays);
    m_windows = new WindowPickerGrid(m_rec, content);
    column->addWidget(m_windows);
    m_fitRow = new WindowFitRow(app, m_rec, content);
    column->addWidget(m_fitRow);
    m_region = new RegionOptions(m_rec, content);
    column->addWidget(m_region);
    column->addWidget(new Separator(content));

    PermissionCenter &permissions = app.permissions();
    m_cameraRow = new DeviceRow(PermissionKind::camera, m_rec, permissions, content);
    column->addWidget(m_cameraRow);
    m_micRow = new DeviceRow(PermissionKind::microphone, m_rec, permissions, content);
    column->addWidget(m_micRow);
    m_systemRow = new RecToggleRow(QStringLiteral("System audio"), QStringLiteral("Sound from apps and the browser"), content);
    column->addWidget(m_systemRow);
    m_countdownRow = new RecToggleRow(QStringLiteral("3-2-1 countdown"), std::nullopt, content);
    column->addWidget(m_countdownRow);
    m_notesRow = new RecToggleRow(QStringLiteral("Speaker notes"), QStringLiteral("Floating notes only you can see"), content);
    column->addWidget(m_notesRow);
    m_notes = new SpeakerNotesEditor(content);
    column->addWidget(m_notes);
    column->addStretch(1);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll, 1);

    // The footer is outside the scroll area, so the error and the start button stay in view
    // however far the options are scrolled.
    m_footer = new QWidget(this);
    auto *footer = new QVBoxLayout(m_footer);
    footer->setContentsMargins(0, 14, 0, 0);
    footer->setSpacing(8);
    m_error = new ErrorBox(m_footer);
    footer->addWidget(m_error);
    auto *startRow = new QHBoxLayout;
    startRow->setSpacing(8);
    startRow->addStretch(1);
    m_allowScreen = new StyledButton(std::make_shared<RecSecondaryButtonStyle>(36),
        RecButtonLabel { QStringLiteral("Allow Screen Recording…"), std::nullopt }, m_footer);
    startRow->addWidget(m_allowScreen);
    m_start = new StyledButton(std::make_shared<RecPrimaryButtonStyle>(36), ButtonLabel { QStringLiteral("Start recording"), recordDot(), 8 }, m_footer);
    ShellNav::setNoteTarget(m_start, QStringLiteral("record.start"));
    startRow->addWidget(m_start);
    footer->addLayout(startRow);
    outer->addWidget(m_footer);

    connect(m_systemRow, &RecToggleRow::isOnChanged, this, [this](bool on) { m_rec.setSystemAudio(on); });
    connect(m_countdownRow, &RecToggleRow::isOnChanged, this, [this](bool on) { m_rec.setCountdownOn(on); });
    connect(m_notesRow, &RecToggleRow::isOnChanged, this, [this](bool on) { m_rec.setShowNotes(on); });
    connect(m_start, &QAbstractButton::clicked, this, [this] { m_rec.start(); });
    connect(m_allowScreen, &QAbstractButton::clicked, this, &RecordSetupPanel::askForScreenRecording);

    // The start button depends on the state, the window, the permissions and the mode, so a change
    // in any of them must lead to refreshStart. The mode gets there through refreshSource.
    connect(&m_rec, &RecordingController::sourceModeChanged, this, &RecordSetupPanel::refreshSource);
    connect(&m_rec, &RecordingController::stateChanged, this, &RecordSetupPanel::refreshStart);
    connect(&m_rec, &RecordingController::windowIDChanged, this, &RecordSetupPanel::refreshStart);
    connect(&m_rec, &RecordingController::lastErrorChanged, this, &RecordSetupPanel::refreshStart);
    connect(&permissions, &PermissionCenter::statusChanged, this, &RecordSetupPanel::refreshStart);
    connect(&m_rec, &RecordingController::systemAudioChanged, this, &RecordSetupPanel::refreshOptions);
    connect(&m_rec, &RecordingController::countdownOnChanged, this, &RecordSetupPanel::refreshOptions);
    connect(&m_rec, &RecordingController::showNotesChanged, this, &RecordSetupPanel::refreshOptions);
    // The signals report later changes only, so the first state has to be fetched here.
    refreshSource();
    refreshStart();
    refreshOptions();
}

SourceTile *RecordSetupPanel::tile(SourceMode mode) const
{
    for (SourceTile *tile : m_tiles)
        if (tile->mode() == mode)
            return tile;
    return nullptr;
}

QWidget *RecordSetupPanel::errorBox() const
{
    return m_error;
}

bool RecordSetupPanel::showsError() const
{
    // Reads the box's own flag, so the answer is right even while the panel itself is not on
    // screen.
    return !m_error->isHidden();
}

void RecordSetupPanel::refreshSource()
{
    const SourceMode mode = m_rec.sourceMode();
    for (SourceTile *tile : m_tiles)
        tile->setSelected(tile->mode() == mode);
    m_displays->setVisible(mode == SourceMode::display);
    m_windows->setVisible(mode == SourceMode::window);
    m_fitRow->setVisible(mode == SourceMode::window);
    m_region->setVisible(mode == SourceMode::region);
    // The mode also decides whether a window is required: switching from display to window with
    // none chosen must disable the start button.
    refreshStart();
}

// Recomputes the whole footer from the current state instead of from the signal that called it, so
// the order of the signals does not matter. It also passes the screen permission on to the window
// picker.
void RecordSetupPanel::refreshStart()
{
    PermissionCenter &permissions = m_app.permissions();
    const bool granted = permissions.screenGranted();
    m_windows->setScreenAllowed(granted);
    m_allowScreen->setVisible(!granted);
    const bool idle = m_rec.state() == RecordingController::State::idle;
    // Any state other than idle shows the second label, and startDisabled keeps the button off in
    // those states.
    m_start->setLabel(ButtonLabel { idle ? QStringLiteral("Start recording") : QStringLiteral("Recording…"), recordDot(), 8 });
    m_start->setEnabled(!startDisabled(m_rec.state(), granted, m_rec.sourceMode(), m_rec.windowID()));
    const std::optional<QString> error = m_rec.lastError();
    m_error->setText(error.value_or(QString()));
    // Depends on whether an error is present, not on its text: an empty message would still show
    // the box.
    m_error->setVisible(error.has_value());
}

void RecordSetupPanel::refreshOptions()
{
    m_systemRow->setIsOn(m_rec.systemAudio());
    m_countdownRow->setIsOn(m_rec.countdownOn());
    m_notesRow->setIsOn(m_rec.showNotes());
    // Turning the notes off only hides the editor; its text is kept and is back when they are
    // turned on.
    m_notes->setVisible(m_rec.showNotes());
}

void RecordSetupPanel::askForScreenRecording()
{
    const PermissionStatus screen = m_app.permissions().status().value(PermissionKind::screen, PermissionStatus::notDetermined);
    // The stage is set before the permissions are shown, so that they open at the right one. Only
    // a denied permission leads to the screen-off stage; a missing entry counts as not determined
    // and leads to the general one.
    m_app.setOnboardingStage(screen == PermissionStatus::denied ? OnboardingStage::screenOff : OnboardingStage::permissions);
    m_app.setShowPermissions(true);
}

void RecordSetupPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    RoundedShape::fill(painter, rect(), 16, QColor(0x14, 0x14, 0x18));
    RoundedShape::border(painter, rect(), 16, QColor(0x26, 0x26, 0x2E));
}

RecordSetupView::RecordSetupView(AppState &app, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_rec(app.recorder())
    , m_card(new CameraCard(app.recorder(), app.permissions(), this))
    , m_panel(new RecordSetupPanel(app, this))
{
    m_timer.setInterval(permissionRefreshMs);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_app.permissions().refreshInBackground(); });
    connect(&app, &AppState::paneChanged, this, &RecordSetupView::followPane);
    connect(&m_rec, &RecordingController::sourceModeChanged, this, &RecordSetupView::sourceModeChanged);
    // The pane may already be the record pane, and then no signal would come to start the camera.
    followPane();
}

// Stops the timer and, if no take is running, the camera. This calls the controller, which must
// therefore outlive the view.
RecordSetupView::~RecordSetupView()
{
    setVisibleForSetup(false);
}

void RecordSetupView::resizeEvent(QResizeEvent *)
{
    // The card takes what the 500-pt panel leaves, 12 apart; both the full height.
    const int panel = RecordSetupPanel::panelWidth;
    // A width of 1200 gives the card 688 and puts the panel at 700. Below 512 the card shrinks to
    // 0 and the panel keeps its full width.
    const int card = std::max(0, width() - panel - 12);
    m_card->setGeometry(0, 0, card, height());
    m_panel->setGeometry(width() - panel, 0, panel, height());
}

void RecordSetupView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QWidget *top = window();
    // The top-level window can change when the view is moved to another parent, so the event
    // filter moves along. Without the removal, closing the old window would still reach this
    // filter.
    if (top != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = top;
        if (top && top != this)
            top->installEventFilter(this);
    }
    m_windowClosed = false;
    followPane();
}

bool RecordSetupView::eventFilter(QObject *watched, QEvent *event)
{
    // A take's hide keeps the panel "visible" (its camera runs on); closing the window does not.
    if (watched == m_window && event->type() == QEvent::Close) {
        m_windowClosed = true;
        followPane();
    } else if (watched == m_window && event->type() == QEvent::Show && m_windowClosed) {
        // Needed because the view may not get a show event of its own when its window opens again.
        // After a mere hide the flag is not set, and nothing has to be done.
        m_windowClosed = false;
        followPane();
    }
    return QWidget::eventFilter(watched, event);
}

void RecordSetupView::followPane()
{
    setVisibleForSetup(m_app.pane() == MainPane::record && !m_windowClosed);
}

// Compares with the controller's flag, so repeated calls with the same value do nothing and the
// camera is not started twice. The sources are loaded only the first time the setup becomes
// visible in this view's life.
void RecordSetupView::setVisibleForSetup(bool visible)
{
    if (visible == m_rec.setupVisible())
        return;
    m_rec.setSetupVisible(visible);
    if (visible) {
        m_rec.camera().start(m_rec.cameraID());
        m_timer.start();
        if (!m_refreshedOnce) {
            m_refreshedOnce = true;
            m_rec.refreshSources();
        }
        return;
    }
    m_timer.stop();
    // A take in any state but idle still uses the camera, so leaving the setup must not stop it
    // then.
    if (m_rec.state() == RecordingController::State::idle)
        m_rec.camera().stop();
}

// Opens the region picker by itself the first time region mode is chosen while no region is set.
// The flag lives in the settings, so this happens once and not once per launch.
void RecordSetupView::sourceModeChanged()
{
    if (m_rec.sourceMode() != SourceMode::region || m_rec.region())
        return;
    QSettings settings;
    if (settings.value(regionPickedOnceKey).toBool())
        return;
    // Stored before the picker opens, so closing the picker without a region does not bring it up
    // again at the next switch to region mode.
    settings.setValue(regionPickedOnceKey, true);
    m_rec.showRegionPicker();
}

} // namespace corvelle
