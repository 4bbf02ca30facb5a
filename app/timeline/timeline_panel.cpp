/*
 * Builds the timeline panel and places its parts by hand: a header row, a tool column, the lanes
 * with their two scroll bars, and two popovers that belong to the window. Zoom, tool and popover
 * controls write to the app state, and its change signals lead back to refreshHeader, relayout or
 * the popover refreshers, which read that state again. refreshHeader ends in relayout because new
 * texts change widths. A document swap rewires the document's signals first. Dropped clips are
 * copied on a worker and added from the panel's own thread, while an application-wide event filter
 * closes the popovers.
 */
#include "app/timeline/timeline_panel.h"

#include "app/document/player_controller.h"
#include "app/document/project_document.h"
#include "app/editor/style_picker.h" // nests: the style picker is the Text and Shape tools' popover content
#include "app/state/app_state.h"
#include "app/state/produce_ui.h"
#include "app/timeline/add_recording_picker.h"
#include "app/timeline/lane_metrics.h"
#include "app/timeline/timeline_assets.h"
#include "app/timeline/timeline_controls.h"
#include "app/timeline/timeline_icons.h"
#include "app/timeline/timeline_lanes.h"
#include "app/ui/clock_text.h"
#include "app/ui/key_names.h"
#include "app/ui/note_target.h"
#include "app/ui/popover.h"
#include "app/ui/styled_button.h"
#include "app/ui/theme.h"
#include "core/model/json_record.h"
#include "core/storage/clip_library.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace corvelle {

namespace {

// The body starts 1 pt further down, at 53, to leave room for the hairline under the header.
constexpr double headerHeight = 52;
// Holds a 46 pt button with 8 pt on both sides; relayout relies on the same 8 and 46 when it
// centres smaller buttons.
constexpr double toolColumnWidth = 62;

// Used in the tooltips of the tool buttons. The return after the switch covers a value outside the
// enumerators.
QString buttonHint(TimelineTool tool)
{
    switch (tool) {
    case TimelineTool::select: return QStringLiteral("Move blocks, drag edges to trim");
    case TimelineTool::split: return QStringLiteral("Click to cut a clip in two");
    case TimelineTool::cut: return QStringLiteral("Drag across to remove a part");
    case TimelineTool::text: return QStringLiteral("Pick a style, then click the preview");
    case TimelineTool::shape: return QStringLiteral("Pick a style, then drag on the preview");
    }
    return {};
}

// Completes the long form of the hint chip. Select has no text because relayout hides the chip for
// that tool.
QString headerHint(TimelineTool tool)
{
    switch (tool) {
    case TimelineTool::select: return {};
    case TimelineTool::split: return QStringLiteral("Click a clip to split it in two");
    case TimelineTool::cut: return QStringLiteral("Drag across the timeline to remove a part");
    case TimelineTool::text: return QStringLiteral("Pick a style, then click the preview");
    case TimelineTool::shape: return QStringLiteral("Pick a style, then drag on the preview");
    }
    return {};
}

// The 32 pt accent circle of the play button.
class PlayButtonStyle : public ButtonStyle {
public:
    QFont font() const override { return Theme::labelFont(); }
    QColor foreground(const ButtonState &) const override { return Qt::white; }
    // Ignores the label's size, so swapping the play and pause icons does not move the rest of the
    // header.
    QSizeF frameSize(const QSizeF &) const override { return QSizeF(32, 32); }
    void paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &) const override
    {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::accent());
        painter.drawEllipse(frame);
        painter.restore();
    }
};

// The 46 × 46 tool buttons (smaller in a short column); selected and not selected are two styles.
class ToolButtonStyle : public ButtonStyle {
public:
    explicit ToolButtonStyle(bool selected)
        : m_selected(selected)
    {
    }
    QFont font() const override { return Theme::font(9.5, QFont::DemiBold); }
    QColor foreground(const ButtonState &) const override { return m_selected ? QColor(Qt::white) : Theme::textSecondary(); }
    QSizeF frameSize(const QSizeF &) const override { return QSizeF(46, 46); }
    void paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &) const override
    {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_selected ? Theme::accentSoft() : Theme::raised());
        // The corner shrinks with the button: 10 pt at the full 46, about 4.3 pt at the smallest
        // side of 20.
        const double radius = std::min(10.0, 10 * frame.height() / 46);
        painter.drawRoundedRect(frame, radius, radius);
        const double line = m_selected ? 1.5 : 1;
        painter.setPen(QPen(m_selected ? Theme::accent() : Theme::hairline(), line));
        painter.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so the path is inset by half the line width to keep the
        // outline inside the frame. Selected, that is an inset of 0.75 and a radius of 9.25 at
        // full size.
        painter.drawRoundedRect(frame.adjusted(line / 2, line / 2, -line / 2, -line / 2), radius - line / 2, radius - line / 2);
        painter.restore();
    }

private:
    bool m_selected;
};

// Icon above label, drawn as one label item of the button's size so the shared row layout centres it;
// a button too small for both shows the icon alone (its help text names it).
ButtonLabel toolLabel(TimelineTool tool, double side = 46)
{
    ButtonLabel label;
    label.spacing = 0;
    label.icon.size = QSizeF(side, side);
    // The tool is captured by value, because this painter runs long after toolLabel has returned.
    label.icon.paint = [tool](QPainter &painter, const QRectF &rect, const QColor &fg) {
        const QFont font = Theme::font(9.5, QFont::DemiBold);
        const QFontMetricsF fm(font);
        // Icon, gap and text height. With text 12 pt high this is 30, so a button under 34 pt,
        // which includes 4 pt of margin, falls back to the icon.
        const double total = 15 + 3 + fm.height();
        if (rect.height() < total + 4) {
            TimelineIcons::paintToolIcon(painter, tool, QRectF(rect.center() - QPointF(7.5, 7.5), QSizeF(15, 15)), fg);
            return;
        }
        const double top = rect.center().y() - total / 2;
        TimelineIcons::paintToolIcon(painter, tool, QRectF(rect.center().x() - 7.5, top, 15, 15), fg);
        painter.setFont(font);
        painter.setPen(fg);
        painter.drawText(QRectF(rect.x(), top + 18, rect.width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop,
            rawValue(tool));
    };
    return label;
}

// The label is fixed to the state it was made for, so refreshHeader sets a new one when playback
// starts or stops.
ButtonLabel playLabel(bool playing)
{
    ButtonLabel label;
    label.spacing = 0;
    label.icon.size = QSizeF(12, 12);
    label.icon.paint = [playing](QPainter &painter, const QRectF &rect, const QColor &fg) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fg);
        painter.drawPath(playing ? TimelineIcons::pauseBars(rect) : TimelineIcons::playTriangle(rect));
        painter.restore();
    };
    return label;
}

ButtonLabel glyphLabel(Glyph glyph, double size, double lineWidth)
{
    ButtonLabel label;
    label.spacing = 0;
    label.icon = TimelineIcons::glyphIcon(glyph, size, lineWidth);
    return label;
}

// The tool hint chip: text, then the tool's icon, on the soft accent.
class ToolHintChip : public QWidget {
public:
    explicit ToolHintChip(QWidget *parent)
        : QWidget(parent)
    {
        // Clicks pass through the chip to whatever lies beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Resizes the chip to its text, so relayout calls this before it moves and shows the chip.
    void set(TimelineTool tool, const QString &text)
    {
        m_tool = tool;
        m_text = text;
        setFixedSize(preferred(text));
        update();
    }
    // Static, so that relayout can measure the long and the short text before it picks one. The
    // sum is margin, text, gap, icon, margin: a text of 100 pt gives a chip 138 wide. paintEvent
    // uses the same offsets, and the two must change together.
    static QSize preferred(const QString &text)
    {
        const QFontMetricsF fm(Theme::font(11.5, QFont::DemiBold));
        return QSize(int(std::ceil(10 + fm.horizontalAdvance(text) + 6 + 12 + 10)), 26);
    }
    const QString &text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::accentSoft());
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        const QFont font = Theme::font(11.5, QFont::DemiBold);
        const QColor color(0xE2, 0xDC, 0xFF);
        painter.setFont(font);
        painter.setPen(color);
        const double w = QFontMetricsF(font).horizontalAdvance(m_text);
        painter.drawText(QRectF(10, 0, w + 1, height()), Qt::AlignVCenter, m_text);
        // Starts where the text ends plus the 6 pt gap. 7 is (26 - 12) / 2, which centres the icon
        // in the chip's height.
        TimelineIcons::paintToolIcon(painter, m_tool, QRectF(10 + w + 6, 7, 12, 12), color);
    }

private:
    TimelineTool m_tool = TimelineTool::select;
    QString m_text;
};

} // namespace

// Creates every child before the first attach() call, since refreshHeader and relayout touch all
// of them without null checks. The app state and the assets are passed in and are not deleted
// here.
TimelinePanel::TimelinePanel(AppState &app, TimelineAssets *assets, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_assets(assets)
{
    ShellNav::setNoteTarget(this, QStringLiteral("timeline"));
    setAcceptDrops(true);
    PlayerController &player = m_app.player();
    ProduceUI &ui = m_app.ui();

    m_play = new StyledButton(std::make_shared<PlayButtonStyle>(), playLabel(false), this);
    m_play->setToolTip(QStringLiteral("Play / pause (Space)"));
    ShellNav::setNoteTarget(m_play, QStringLiteral("timeline.play"));
    connect(m_play, &QAbstractButton::clicked, &player, &PlayerController::togglePlay);
    m_timecode = new TimecodeField(app, this);
    m_duration = new QLabel(this);
    m_duration->setFont(Theme::monoFont());
    m_duration->setStyleSheet(QStringLiteral("color: rgba(255,255,255,153);"));
    m_hint = new ToolHintChip(this);
    const auto iconStyle = std::make_shared<TLIconButtonStyle>();
    const auto plain = std::make_shared<PlainButtonStyle>(Theme::labelFont(), Theme::textTertiary());
    m_zoomOut = new StyledButton(plain, glyphLabel(Glyph::zoomOutCircle, 14, 2), this);
    m_zoomOut->setToolTip(KeyNames::inText(QStringLiteral("Zoom out ⌘−")));
    m_zoomIn = new StyledButton(plain, glyphLabel(Glyph::zoomInCircle, 14, 2), this);
    m_zoomIn->setToolTip(KeyNames::inText(QStringLiteral("Zoom in ⌘+")));
    m_slider = new TLZoomSlider(this);
    m_undo = new StyledButton(iconStyle, glyphLabel(Glyph::undo, 14, 2), this);
    m_undo->setToolTip(KeyNames::inText(QStringLiteral("Undo ⌘Z")));
    m_redo = new StyledButton(iconStyle, glyphLabel(Glyph::redo, 14, 2), this);
    m_redo->setToolTip(KeyNames::inText(QStringLiteral("Redo ⇧⌘Z")));
    // Steps by a tenth and stays within 0 to 1, so 0.05 goes to 0. The new value comes back
    // through timelineZoomChanged, which sets the slider and lays out the lanes.
    connect(m_zoomOut, &QAbstractButton::clicked, this,
        [this] { m_app.ui().setTimelineZoom(std::max(m_app.ui().timelineZoom() - 0.1, 0.0)); });
    connect(m_zoomIn, &QAbstractButton::clicked, this,
        [this] { m_app.ui().setTimelineZoom(std::min(m_app.ui().timelineZoom() + 0.1, 1.0)); });
    connect(m_slider, &TLZoomSlider::valueRequested, this, [this](double v) { m_app.ui().setTimelineZoom(v); });
    // The document is looked up at the time of the click, because it can be replaced or absent
    // while the button lives on.
    connect(m_undo, &QAbstractButton::clicked, this, [this] {
        if (ProjectDocument *d = m_app.document())
            d->undo();
    });
    connect(m_redo, &QAbstractButton::clicked, this, [this] {
        if (ProjectDocument *d = m_app.document())
            d->redo();
    });

    m_toolColumn = new QWidget(this);
    ShellNav::setNoteTarget(m_toolColumn, QStringLiteral("timeline.tools"));
    // The buttons keep the order of allTimelineTools(). refreshHeader matches them to tools by
    // index, and other code takes index 3 as Text and 4 as Shape, so a new or moved tool means
    // changing those places too.
    for (TimelineTool tool : allTimelineTools()) {
        auto *button = new StyledButton(std::make_shared<ToolButtonStyle>(false), toolLabel(tool), m_toolColumn);
        button->setToolTip(rawValue(tool) + QStringLiteral(" · ") + buttonHint(tool) + QStringLiteral(" (")
            + QString(keyLetter(tool)).toUpper() + QStringLiteral(")"));
        button->setProperty("timelineTool", rawValue(tool));
        connect(button, &QAbstractButton::clicked, this, [this, tool] { m_app.setTimelineTool(tool); });
        m_toolButtons << button;
    }

    m_lanes = new TimelineLanes(app, assets, this);
    m_hBar = new TimelineScrollBar(false, this);
    m_vBar = new TimelineScrollBar(true, this);
    // The lanes own the scroll position. A bar asks them to scroll, and scrollChanged then carries
    // the resulting values back to both bars.
    m_hBar->scrollTo = [this](double x) { m_lanes->scrollToX(x); };
    m_vBar->scrollTo = [this](double y) { m_lanes->scrollToY(y); };
    connect(m_lanes, &TimelineLanes::scrollChanged, this, [this] {
        const TimeScale &s = m_lanes->scale();
        m_hBar->setValues(m_lanes->scrollX(), s.viewportWidth, s.contentWidth);
        m_vBar->setValues(m_lanes->scrollY(), s.viewportHeight, s.lanesHeight);
    });

    connect(&app, &AppState::timelineToolChanged, this, [this] {
        refreshHeader();
        m_lanes->setTool(m_app.timelineTool());
    });
    connect(&ui, &ProduceUI::timelineZoomChanged, this, [this] {
        m_slider->setValue(m_app.ui().timelineZoom());
        relayout();
    });
    connect(&ui, &ProduceUI::stylePickerChanged, this, &TimelinePanel::refreshStylePopover);
    connect(&ui, &ProduceUI::svgErrorChanged, this, &TimelinePanel::refreshStylePopover);
    connect(&ui, &ProduceUI::addRecordingOpenChanged, this, &TimelinePanel::refreshPicker);
    // A hidden picker is skipped here, because refreshPicker rebuilds the list each time before
    // opening it.
    connect(&app, &AppState::clipEntriesChanged, this, [this] {
        if (m_picker && m_picker->isVisible())
            m_picker->rebuild();
    });
    // The lowest position is asked for when the signal arrives, so it reflects the lanes' height
    // at that moment.
    connect(&ui, &ProduceUI::scrollLanesToBottomChanged, this, [this] { m_lanes->scrollToY(m_lanes->maxScrollY()); });
    connect(&player, &PlayerController::isPlayingChanged, this, &TimelinePanel::refreshHeader);
    connect(&player, &PlayerController::durationChanged, this, [this] {
        refreshHeader();
        relayout();
    });
    connect(&player, &PlayerController::currentTimeChanged, this, [this] {
        m_timecode->updateGeometry();
        followPlayhead();
    });
    // Moves the panel's document connections to the current document. The old ones are cut first;
    // otherwise a previous document that is still alive would go on triggering refreshes. With no
    // document open the list stays empty, and the refresh below turns off undo and redo.
    const auto attach = [this] {
        for (const auto &c : m_docConnections)
            disconnect(c);
        m_docConnections.clear();
        if (ProjectDocument *d = m_app.document()) {
            m_docConnections << connect(d, &ProjectDocument::canUndoChanged, this, &TimelinePanel::refreshHeader);
            m_docConnections << connect(d, &ProjectDocument::canRedoChanged, this, &TimelinePanel::refreshHeader);
            m_docConnections << connect(d, &ProjectDocument::projectChanged, this, &TimelinePanel::relayout);
            m_docConnections << connect(d, &ProjectDocument::sceneChanged, this, &TimelinePanel::relayout);
        }
        refreshHeader();
        relayout();
    };
    connect(&app, &AppState::documentChanged, this, attach);
    // Installed on the application and not on this panel, because the presses that should close a
    // popover land on other widgets.
    qApp->installEventFilter(this);
    m_lanes->setTool(m_app.timelineTool());
    // documentChanged tells of later changes; a document that is already open has to be picked up
    // by hand.
    attach();
    refreshStylePopover();
    // Left to the next turn of the event loop, since refreshPicker does nothing while the panel is
    // not yet visible.
    QTimer::singleShot(0, this, &TimelinePanel::refreshPicker);
}

TimelinePanel::~TimelinePanel()
{
    // The popovers live on the window, over everything: they go with the panel.
    delete m_addPopover.data();
    // Deleting a null pointer does nothing, so a popover that was never opened needs no check.
    delete m_popover.data();
    qApp->removeEventFilter(this);
    for (const auto &c : m_docConnections)
        disconnect(c);
    // The children go after this body: nothing may lay them out again.
    disconnect(&m_app.player(), nullptr, this, nullptr);
    disconnect(&m_app.ui(), nullptr, this, nullptr);
    disconnect(&m_app, nullptr, this, nullptr);
}

// Select is answered separately because relayout hides the chip without clearing it: its text
// would still be that of the tool used before.
QString TimelinePanel::toolHintText() const
{
    const TimelineTool tool = m_app.timelineTool();
    if (tool == TimelineTool::select)
        return {};
    return static_cast<ToolHintChip *>(m_hint)->text();
}

// Decides whether the view has to jump to keep x in sight, and returns nothing when it can stay.
// With a viewport of 800, content of 3000 and scroll 0, x = 500 stays put, while x = 780 is past
// 776 and gives 780 - 80 = 700.
std::optional<double> TimelinePanel::followScroll(double x, double scrollX, double viewportWidth, double contentWidth)
{
    // Content that fits, within 1 pt, has nowhere to scroll. Written as a negation, the test also
    // leaves here when a width is NaN.
    if (!(contentWidth > viewportWidth + 1))
        return std::nullopt;
    // The jump comes 24 pt before the right edge and puts x a tenth of the viewport from the left,
    // leaving most of the view for what comes next. Near the end the clamp wins: in 3000 pt of
    // content, x = 2900 asks for 2820 and gets 2200.
    if (x < scrollX || x > scrollX + viewportWidth - 24)
        return std::clamp(x - 0.1 * viewportWidth, 0.0, std::max(contentWidth - viewportWidth, 0.0));
    return std::nullopt;
}

// Runs on every time change but acts during playback alone, so seeking while paused does not move
// the view.
void TimelinePanel::followPlayhead()
{
    if (!m_app.player().isPlaying())
        return;
    const TimeScale &s = m_lanes->scale();
    if (const auto target = followScroll(s.pps * m_app.player().currentTime(), m_lanes->scrollX(), s.viewportWidth,
            s.contentWidth))
        m_lanes->scrollToX(*target);
}

// Brings play button, duration, undo, redo, tool buttons and slider in line with the current
// state. It can be called at any time, with or without a document.
void TimelinePanel::refreshHeader()
{
    PlayerController &player = m_app.player();
    m_play->setLabel(playLabel(player.isPlaying()));
    m_duration->setText(QStringLiteral("/ ") + clockText(player.duration(), true));
    ProjectDocument *d = m_app.document();
    m_undo->setEnabled(d && d->canUndo());
    m_redo->setEnabled(d && d->canRedo());
    const TimelineTool current = m_app.timelineTool();
    for (int i = 0; i < m_toolButtons.size(); ++i) {
        auto *button = static_cast<StyledButton *>(m_toolButtons[i]);
        // Selection is part of the style object, so a changed tool means new styles, both for the
        // button that gains it and for the one that loses it.
        button->setButtonStyle(std::make_shared<ToolButtonStyle>(allTimelineTools()[i] == current));
    }
    m_slider->setValue(m_app.ui().timelineZoom());
    // The duration text may have become wider or narrower, and everything to its right depends on
    // that.
    relayout();
}

// Makes the popover match the stylePicker state: no tool closes it, a tool opens it beside that
// tool's button. Repeated calls are expected, as relayout uses this to move an open popover along
// with its button.
void TimelinePanel::refreshStylePopover()
{
    const std::optional<CalloutTool> open = m_app.ui().stylePicker();
    if (!open) {
        if (m_popover)
            m_popover->close();
        return;
    }
    QWidget *host = window();
    // A hidden panel has no place to point at. The request stays in the state, and showEvent tries
    // again.
    if (!isVisible() || !host)
        return;
    // A popover is a child of the window, so it is rebuilt when the panel has moved to a different
    // one.
    if (!m_popover || m_popover->parentWidget() != host) {
        delete m_popover.data();
        auto *picker = new StylePicker(m_app);
        m_popover = new Popover(picker, Popover::Look { picker->fill(), Theme::hairline(), 10 }, host);
        m_stylePicker = picker;
    }
    m_stylePicker->refresh();
    // The fill is read after refresh(), so the frame takes the colour that goes with the picker's
    // current content.
    m_popover->setFill(m_stylePicker->fill());
    QWidget *button = m_toolButtons[*open == CalloutTool::text ? 3 : 4];
    // Beside the button, pointing at it; the window's edges move it.
    m_popover->open(QRect(button->mapTo(host, QPoint(0, 0)), button->size()), PopoverSide::trailing);
}

// Does for the add-recording picker what refreshStylePopover does for styles: the state decides,
// and this opens or closes to match. The list is rebuilt before each opening, so clips that
// arrived while it was closed are in it.
void TimelinePanel::refreshPicker()
{
    if (!m_app.ui().addRecordingOpen()) {
        if (m_addPopover)
            m_addPopover->close();
        return;
    }
    QWidget *host = window();
    if (!isVisible() || !host)
        return;
    if (!m_addPopover || m_addPopover->parentWidget() != host) {
        delete m_addPopover.data();
        m_picker = new AddRecordingPicker(m_app);
        m_addPopover = new Popover(m_picker, Popover::Look { Theme::raised(), Theme::hairline(), 12 }, host);
    }
    m_picker->rebuild();
    // Above the add button, pointing at it; the window's edges move it.
    const QRectF button = QRectF(m_lanes->toWidget(m_lanes->addRecordingRect().topLeft()), m_lanes->addRecordingRect().size());
    // Two conversions are needed: toWidget turns the button's place among the lanes into one in
    // the lanes widget, and mapTo turns that into window coordinates.
    m_addPopover->open(QRect(m_lanes->mapTo(host, button.topLeft().toPoint()), button.size().toSize()), PopoverSide::above);
}

// Sets the geometry of every child; no Qt layout is involved. In the header one cursor runs in
// from the left and another from the right, and what lies between them is shared by the hint chip
// and the zoom group.
void TimelinePanel::relayout()
{
    const double W = width();
    const double H = height();
    // Header row: left group, hint, flexible space, zoom group, undo, redo.
    const double cy = headerHeight / 2;
    double x = 14;
    m_play->setGeometry(int(x), int(cy - 16), 32, 32);
    x += 32 + 10;
    const QSize tc = m_timecode->sizeHint();
    m_timecode->setGeometry(int(x), int(cy - tc.height() / 2.0), tc.width(), tc.height());
    x += tc.width() + 4;
    const QSize du = m_duration->sizeHint();
    m_duration->setGeometry(int(x), int(cy - du.height() / 2.0), du.width(), du.height());
    x += du.width() + 10;
    double right = W - 14;
    m_redo->setGeometry(int(right - 30), int(cy - 15), 30, 30);
    right -= 30 + 10;
    m_undo->setGeometry(int(right - 30), int(cy - 15), 30, 30);
    // The extra 8 pt sets the zoom group apart from undo. In all, 102 pt at the right are taken
    // before it.
    right -= 30 + 10 + 8;
    // The zoom group drops its slider first when the header is narrow.
    const double withSlider = 14 + 6 + 110 + 6 + 14;
    const double without = 14 + 6 + 14;
    const TimelineTool tool = m_app.timelineTool();
    auto *chip = static_cast<ToolHintChip *>(m_hint);
    const QString longHint = rawValue(tool) + QStringLiteral(" tool · ") + headerHint(tool);
    const QString shortHint = rawValue(tool) + QStringLiteral(" tool");
    // May be negative in a very narrow panel; the comparisons below then choose the short hint and
    // no slider.
    const double room = right - x;
    bool slider = room >= withSlider;
    if (tool != TimelineTool::select) {
        const double longW = ToolHintChip::preferred(longHint).width();
        const double shortW = ToolHintChip::preferred(shortHint).width();
        const double zoomW = slider ? withSlider : without;
        // Tries the long hint first, then the short one, and gives up the slider last. Say the
        // room is 400 and the hints take 300 and 80: 300 + 10 + 150 is too much, 80 + 10 + 150
        // fits, so the short hint appears and the slider stays.
        QString text = longW + 10 + zoomW <= room ? longHint : shortHint;
        if (text == shortHint && shortW + 10 + withSlider > room)
            slider = false;
        chip->set(tool, text);
        chip->move(int(x), int(cy - 13));
        chip->setVisible(true);
    } else {
        chip->hide();
    }
    // Worked out again, because the hint may have cost the slider its place since the first check.
    const double zoomW = slider ? withSlider : without;
    // Counted back from the right, so the group stays next to undo and the spare width falls
    // between hint and zoom.
    double zx = right - zoomW;
    m_zoomOut->setGeometry(int(zx), int(cy - 7), 14, 14);
    zx += 14 + 6;
    m_slider->setVisible(slider);
    if (slider) {
        m_slider->move(int(zx), int(cy - 8));
        zx += 110 + 6;
    }
    m_zoomIn->setGeometry(int(zx), int(cy - 7), 14, 14);

    // Body: tool column, hairline, lanes area.
    const double bodyTop = headerHeight + 1;
    const double bodyHeight = std::max(H - bodyTop, 0.0);
    m_toolColumn->setGeometry(0, int(bodyTop), int(toolColumnWidth), int(bodyHeight));
    {
        // A column too short for five 46-pt buttons fits them to its height: closer, then smaller
        // (down to 20 pt), so that every tool stays in reach at the window's smallest size.
        const bool fits = bodyHeight >= 10 + 5 * 46 + 4 * 6 + 10;
        // At 274 pt and above, five full buttons fit with the wide spacing. Below that the padding
        // and gaps tighten before the buttons do.
        const double pad = fits ? 10 : 6;
        const double gap = fits ? 6 : 4;
        // A body of 200 pt gives (200 - 12 - 16) / 5 = 34.4, floored to 34. The lower bound of 20
        // takes over under 128 pt, where the buttons run past the bottom of the column.
        const double side = std::clamp(std::floor((bodyHeight - 2 * pad - 4 * gap) / 5), 20.0, 46.0);
        // A label carries a fixed size, so all are replaced when the side changes. This has to
        // come before the setGeometry calls, which overwrite the width it compares with.
        if (m_toolButtons.front()->width() != int(side))
            for (int i = 0; i < m_toolButtons.size(); ++i)
                static_cast<StyledButton *>(m_toolButtons[i])->setLabel(toolLabel(allTimelineTools()[i], side));
        // Keeps smaller buttons on the column's centre line: a side of 34 starts at 8 + 6 = 14.
        const double x = 8 + (46 - side) / 2;
        for (int i = 0; i < 3; ++i)
            m_toolButtons[i]->setGeometry(int(x), int(pad + i * (side + gap)), int(side), int(side));
        // Text and Shape sit at the bottom of the column, never over the first three.
        const double shapeTop = std::max(bodyHeight - pad - side, pad + 4 * (side + gap));
        // With 400 pt and full-size buttons, Shape starts at 344 and Text at 292. In a short
        // column the fifth slot is the lower limit for Shape, which keeps Text in the fourth.
        m_toolButtons[4]->setGeometry(int(x), int(shapeTop), int(side), int(side));
        m_toolButtons[3]->setGeometry(int(x), int(shapeTop - side - gap), int(side), int(side));
    }
    const double areaX = toolColumnWidth + 1;
    const double areaW = std::max(W - areaX, 0.0);
    ProjectDocument *d = m_app.document();
    // Without a document, default metrics still give the lanes a valid layout.
    const LaneMetrics metrics = d ? LaneMetrics::of(d->project()) : LaneMetrics {};
    const TimeScale scale = TimeScale::compute(areaW, bodyHeight, m_app.player().duration(), m_app.ui().timelineZoom(), metrics);
    // The lanes widget covers the label column as well as the viewport. The vertical bar goes to
    // the right of both, while the horizontal one starts after the labels.
    m_lanes->setGeometry(int(areaX), int(bodyTop), int(std::round(TimeScale::labelWidth + scale.viewportWidth)),
        int(std::round(scale.viewportHeight)));
    m_lanes->setScale(scale);
    m_vBar->setGeometry(int(areaX + TimeScale::labelWidth + scale.viewportWidth), int(bodyTop), 14, int(scale.viewportHeight));
    m_hBar->setGeometry(int(areaX + TimeScale::labelWidth), int(bodyTop + scale.viewportHeight),
        int(std::max(scale.viewportWidth, 0.0)), 20);
    // Read after setScale, so the bars show the position the lanes hold under the new scale.
    m_hBar->setValues(m_lanes->scrollX(), scale.viewportWidth, scale.contentWidth);
    m_vBar->setValues(m_lanes->scrollY(), scale.viewportHeight, scale.lanesHeight);
    // An open popover is placed again at once, as its button may have moved. One that is wanted
    // but not showing is left to the next turn of the event loop, when this layout is finished.
    if (m_popover && m_popover->isVisible())
        refreshStylePopover();
    else if (m_app.ui().stylePicker())
        QTimer::singleShot(0, this, &TimelinePanel::refreshStylePopover);
    if (m_app.ui().addRecordingOpen() && (!m_addPopover || !m_addPopover->isVisible()))
        QTimer::singleShot(0, this, &TimelinePanel::refreshPicker);
    // No update(): the panel paints only its size, and a repaint of it would repaint the lanes too.
}

// The popovers are the window's children: they leave and come back with the panel.
void TimelinePanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Posted, so that the popovers are placed once the handling of the show event is over.
    QTimer::singleShot(0, this, [this] {
        refreshStylePopover();
        refreshPicker();
    });
}

// Closes the popovers but leaves the ProduceUI state alone here, which is what lets showEvent
// bring them back.
void TimelinePanel::hideEvent(QHideEvent *event)
{
    if (m_popover)
        m_popover->close();
    if (m_addPopover)
        m_addPopover->close();
    QWidget::hideEvent(event);
}

void TimelinePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void TimelinePanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(shape, Theme::surface());
    // Clips the hairlines to the rounded shape. The vertical one is given the full height although
    // it starts below the header; its excess falls outside the panel.
    painter.setClipPath(shape);
    painter.fillRect(QRectF(0, headerHeight, width(), 1), Theme::hairline());
    painter.fillRect(QRectF(toolColumnWidth, headerHeight + 1, 1, height()), Theme::hairline());
}

// Accepts anything that carries text. Whether it names a known clip is decided in dropEvent.
void TimelinePanel::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

// Takes the first line that has the clip prefix and a readable id, and skips lines that fail
// either test. The drop is ignored when there is no document, no such line, or no clip entry with
// that id.
void TimelinePanel::dropEvent(QDropEvent *event)
{
    ProjectDocument *d = m_app.document();
    if (!d) {
        event->ignore();
        return;
    }
    std::optional<QUuid> id;
    const QString prefix = QStringLiteral("corvelle-clip:");
    for (const QString &line : event->mimeData()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString item = line.trimmed();
        if (!item.startsWith(prefix))
            continue;
        if (const auto parsed = JsonValues::parseUuid(item.mid(prefix.size()))) {
            id = parsed;
            break;
        }
    }
    const ClipEntry *entry = nullptr;
    if (id)
        for (const ClipEntry &e : m_app.clipEntries())
            if (e.source.clip.id == *id) {
                entry = &e;
                break;
            }
    if (!entry) {
        event->ignore();
        return;
    }
    // Accepted before the copy starts, so the drag source is told of success even if the copy
    // fails later.
    event->acceptProposedAction();
    // The copy can be gigabytes: it runs on a worker; a failure adds nothing and says nothing, and a
    // result for a document closed or replaced meanwhile is dropped.
    const ClipSource source = entry->source;
    // The worker gets its own copies of source and bundle; the entry points into a list that may
    // change once this handler returns.
    const ProjectBundle bundle = d->bundle();
    QPointer<ProjectDocument> target(d);
    QPointer<TimelinePanel> self(this);
    QThreadPool::globalInstance()->start([source, bundle, target, self] {
        std::optional<Clip> staged;
        // A std::exception must not escape into the thread pool. It ends here, and staged stays
        // empty.
        try {
            staged = ClipLibrary::stage(source, bundle);
        } catch (const std::exception &) {
        }
        if (!staged || !self)
            return;
        // Called from the worker, this queues the lambda on the panel's thread, where the document
        // may be changed.
        QMetaObject::invokeMethod(self, [staged, target, self] {
            // Checked again because time passes in the queue: the panel or document may be gone,
            // or another document may have taken its place.
            if (!self || !target || self->m_app.document() != target.data())
                return;
            target->addRecording(*staged);
        });
    });
}

// Sees events before their receivers do; returning true swallows them. It changes the state and
// leaves the closing to the signals that follow. The recording picker is handled first, so with
// both popovers open one Escape closes that one and a second closes the style picker.
bool TimelinePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (m_addPopover && m_addPopover->isVisible()) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            m_app.ui().setAddRecordingOpen(false);
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            auto *widget = qobject_cast<QWidget *>(watched);
            const bool inside = widget && (widget == m_addPopover || m_addPopover->isAncestorOf(widget));
            // The add button toggles it itself.
            const bool onLanes = widget == m_lanes
                && m_lanes->hitAt(static_cast<QMouseEvent *>(event)->position()).kind == TimelineLanes::HitKind::addRecording;
            // Presses seen on plain QObjects or on top-level widgets do not count as outside. The
            // add button is left out because closing here would make its own toggle open the
            // picker again.
            if (widget && widget->isWindow() == false && !inside && !onLanes)
                m_app.ui().setAddRecordingOpen(false);
        }
    }
    if (m_popover && m_popover->isVisible()) {
        // The picker's file dialog is another window: its keys and clicks are its own.
        bool elsewhere = false;
        // Both kinds of receiver are checked, since a key or press passes through the QWindow as
        // well as a widget. For other objects the flag stays false.
        if (auto *target = qobject_cast<QWidget *>(watched))
            elsewhere = target->window() != window();
        else if (auto *target = qobject_cast<QWindow *>(watched))
            elsewhere = target != window()->windowHandle();
        if (event->type() == QEvent::KeyPress && !elsewhere && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            m_app.ui().setStylePicker(std::nullopt);
            return true;
        }
        // A press reaches the top-level QWindow before the widget under it: only the widget's own
        // delivery tells whether it lands inside, so closing on the window's would lose every click.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::MouseButtonPress && widget) {
            const bool inside = widget == m_popover || m_popover->isAncestorOf(widget);
            // Presses on Text and Shape are left to those buttons, whose click sets the tool.
            const bool onButton = widget == m_toolButtons[3] || widget == m_toolButtons[4];
            if (!inside && !onButton && !elsewhere)
                m_app.ui().setStylePicker(std::nullopt);
        }
    }
    // Events not swallowed above go on to their receivers, including the presses that closed a
    // popover.
    return QWidget::eventFilter(watched, event);
}

} // namespace corvelle
