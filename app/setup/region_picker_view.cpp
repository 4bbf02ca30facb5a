/*
 * Shows the region picker over one display and reports the chosen box or a cancel through a
 * callback. Mouse events go to RegionPickerState, which decides what they mean; refresh then
 * copies the new state to the toolbar, and paintEvent draws the shade, box, handles and hints from
 * it. The state works in points, while the region passed in and the one reported are in pixels,
 * converted with m_dpr. finish and cancel share m_finished, so the callback runs at most once.
 */
#include "app/setup/region_picker_view.h"

#include "app/ui/key_names.h"
#include "app/ui/popover.h"
#include "app/ui/rec_button_styles.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/styled_button.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"
#include "core/render/image_helpers.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace corvelle {

namespace {

using namespace RegionGeometry;

// Shared by the chip's measuring and drawing, so the width computed from the text fits what is
// painted.
QFont chipFont()
{
    return Theme::font(12, QFont::DemiBold);
}

// An aspect chip or the "Free" chip: a capsule, accent when selected.
class PickerChip : public QAbstractButton {
public:
    PickerChip(const QString &title, QWidget *parent)
        : QAbstractButton(parent)
    {
        // The text must be set before the size, because sizeHint measures it.
        setText(title);
        setCheckable(false);
        setFixedSize(sizeHint());
        // Without its own cursor the chip would inherit the picker's cross or open hand.
        setCursor(Qt::ArrowCursor);
    }
    void setSelected(bool selected)
    {
        // Set from refresh rather than by the click itself, so the highlight follows the picker's
        // state.
        m_selected = selected;
        update();
    }
    bool selected() const { return m_selected; }
    QSize sizeHint() const override { return { int(std::ceil(QFontMetricsF(chipFont()).horizontalAdvance(text()) + 22)), 28 }; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        RoundedShape::fill(painter, rect(), RoundedShape::capsuleRadius(rect()), m_selected ? Theme::accent() : QColor(0x26, 0x26, 0x2E));
        painter.setFont(chipFont());
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_selected = false;
};

class LockButton : public QAbstractButton {
public:
    explicit LockButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFixedSize(30, 28);
        setCursor(Qt::ArrowCursor);
    }
    void setLocked(bool locked)
    {
        // Keeps the tooltip and the accessible name in step with the symbol; refresh calls this at
        // construction, so they are filled in from the start.
        m_locked = locked;
        setToolTip(locked ? QStringLiteral("Ratio locked. Click to unlock") : QStringLiteral("Click to lock the ratio"));
        setAccessibleName(locked ? QStringLiteral("Ratio locked") : QStringLiteral("Ratio free"));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        RoundedShape::fill(painter, rect(), 7, m_locked ? QColor(0x2A, 0x24, 0x40) : QColor(0x26, 0x26, 0x2E));
        // Rendered for the current pixel ratio and centred in the 30 × 28 button: (30 - 12) / 2 is
        // 9 and (28 - 12) / 2 is 8.
        const QImage symbol = Symbols::image(m_locked ? QStringLiteral("lock.fill") : QStringLiteral("lock.open"), 12,
            m_locked ? QColor(0xA8, 0x95, 0xFF) : QColor(0xA0, 0xA0, 0xAD), devicePixelRatioF());
        if (!symbol.isNull())
            painter.drawImage(QRectF(9, 8, 12, 12), symbol);
    }

private:
    bool m_locked = true;
};

// The toolbar's rounded box and its shadow: black at 55 %, radius 15, 12 points down.
constexpr double toolbarRadius = 12;
// Halved to 7.5 when the shadow layer is built, the same radius-to-sigma step as the glow's 9 to
// 4.5.
constexpr double toolbarShadowRadius = 15;

// Paints the background behind the chips and buttons. It finds the divider's place through the
// child named "cancel", so that object name must match the one set in the picker's constructor;
// the divider sits in the 8 + 1 + 8 gap left there.
class Toolbar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRectF shape(rect());
        RoundedShape::fill(painter, shape, toolbarRadius, QColor(0x18, 0x18, 0x1D, 245));
        RoundedShape::border(painter, shape, toolbarRadius, QColor(0x34, 0x34, 0x3E));
        // The divider before "Cancel".
        if (const QWidget *cancel = findChild<QWidget *>(QStringLiteral("cancel")))
            painter.fillRect(QRectF(cancel->x() - 8 - 1, (height() - 22) / 2.0, 1, 22), QColor(0x34, 0x34, 0x3E));
    }
};

// The border's glow: the 2-point ring inside the box, blurred as a shadow of the accent at 40 % with
// radius 9 (sigma 4.5) would be. It reaches 3 sigma either side of the ring.
constexpr double glowSigma = 4.5;
// Three sigma is 13.5, rounded up to whole points.
constexpr double glowReach = 14;

// The glow of a ring of `box` device pixels, with `reach` clear pixels around it before the blur.
QImage glowImage(QSize box, int reach, double dpr)
{
    // Sizes here are in device pixels: a 100 × 60 box with a reach of 14 needs a 128 × 88 image. A
    // new QImage holds undefined pixels, so it is cleared before painting.
    QImage image(box + QSize(2 * reach, 2 * reach), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer(reach, reach, box.width(), box.height());
    QPainterPath ring;
    // With odd-even filling the inner rectangle becomes a hole, leaving just the 2-point ring.
    ring.setFillRule(Qt::OddEvenFill);
    ring.addRect(outer);
    ring.addRect(outer.adjusted(2 * dpr, 2 * dpr, -2 * dpr, -2 * dpr));
    painter.fillPath(ring, Theme::withOpacity(Theme::accent(), 0.4));
    // The painter must let go of the image before the blur changes its pixels.
    painter.end();
    ImageHelpers::gaussianBlur(image, glowSigma * dpr);
    return image;
}

// Along a straight edge the glow is the same everywhere, so a large box's glow is one small ring's
// glow drawn in slices: its corners as they are, its middle row and column stretched along the edges.
// A box too small for that (under about 34 points) is blurred whole.
void paintGlow(QPainter &painter, const QRectF &box, double dpr)
{
    // Rounds the reach up to whole pixels and converts it back, so the target matches the image.
    // At a ratio of 1.25, 17.5 becomes 18 pixels, or 14.4 points.
    const int reach = int(std::ceil(glowReach * dpr));
    const double reachPt = reach / dpr;
    const QRectF target = box.adjusted(-reachPt, -reachPt, reachPt, reachPt);
    // From the sprite's edge to its middle line, which lies past the reach of the ring's corners.
    const int half = reach + int(std::ceil((glowReach + 2) * dpr));
    const double halfPt = half / dpr;
    // At a ratio of 1, half is 30 and reach 14, so boxes under 33 points on either side take this
    // path. Below that the corner slices would overlap.
    if (box.width() < 2 * (halfPt - reachPt) + 1 || box.height() < 2 * (halfPt - reachPt) + 1) {
        const QSize pixels(int(std::round(box.width() * dpr)), int(std::round(box.height() * dpr)));
        if (!pixels.isEmpty())
            painter.drawImage(target, glowImage(pixels, reach, dpr));
        return;
    }
    static QImage sprite;
    static double spriteDpr = 0;
    // The sprite is kept between paints and rebuilt when the pixel ratio changes, which spares a
    // blur on each repaint of a large box.
    if (spriteDpr != dpr) {
        // At a ratio of 1 the sprite is 61 pixels wide around a 33-pixel ring; glowImage adds the
        // reach back on both sides.
        const int side = 2 * half + 1;
        sprite = glowImage(QSize(side - 2 * reach, side - 2 * reach), reach, dpr);
        spriteDpr = dpr;
    }
    const double xs[] = { target.left(), target.left() + halfPt, target.right() - halfPt, target.right() };
    const double ys[] = { target.top(), target.top() + halfPt, target.bottom() - halfPt, target.bottom() };
    // The middle slice is a single pixel, here from 30 to 31, which is stretched along the edge;
    // the corner slices keep their size.
    const int source[] = { 0, half, half + 1, 2 * half + 1 };
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    // Smoothing would blend the one-pixel strip with its neighbours where slices meet. The
    // caller's setting is put back afterwards.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The centre slice is skipped because the ring's glow does not reach the middle of the sprite.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (row != 1 || column != 1)
                painter.drawImage(QRectF(xs[column], ys[row], xs[column + 1] - xs[column], ys[row + 1] - ys[row]), sprite,
                    QRectF(source[column], source[row], source[column + 1] - source[column], source[row + 1] - source[row]));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

} // namespace

bool RegionPickerView::shiftHeld()
{
    // Asks for the keyboard's present state, which also serves paintEvent, where no event carries
    // modifiers.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

// A positive devicePixelRatio wins; otherwise the application's is used. When a region is given,
// the state is built again in points: at a ratio of 2, a 2560-pixel width becomes 1280. The window
// list was moved into the first state, so the second takes it from there.
RegionPickerView::RegionPickerView(QSizeF screenSize, QList<RegionSnapWindow> windows, std::optional<Rect> region, CaptureAspect aspect,
    std::optional<QPointF> hover, RegionPickDone done, QWidget *parent, double devicePixelRatio)
    : QWidget(parent)
    , m_state(screenSize, std::move(windows),
          region ? std::optional(QRectF(region->x, region->y, region->width, region->height)) : std::nullopt, aspect, hover)
    , m_done(std::move(done))
    , m_dpr(devicePixelRatio > 0 ? devicePixelRatio : qApp->devicePixelRatio())
{
    // The starting box comes in pixels; the view works in points.
    if (region)
        m_state = RegionPickerState(screenSize, m_state.windows(),
            QRectF(region->x / m_dpr, region->y / m_dpr, region->width / m_dpr, region->height / m_dpr), aspect, hover);
    // Needed for hover: without tracking, Qt sends move events only while a button is down.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    resize(screenSize.toSize());

    // The toolbar's shadow lies beneath it and takes no mouse input: the toolbar's hit area stays its own.
    m_toolbarShadow = new ShadowLayer({ toolbarShadowRadius / 2, 12, QColor(0, 0, 0, 140) }, this);
    // Created after the shadow so that it stacks above it.
    m_toolbar = new Toolbar(this);
    int x = 8;
    // aspectChip and refresh index m_chips by the aspect's integer value, so this order must agree
    // with the enum's values.
    for (const CaptureAspect a : { CaptureAspect::wide, CaptureAspect::standard, CaptureAspect::square, CaptureAspect::vertical }) {
        auto *chip = new PickerChip(CaptureAspects::rawValue(a), m_toolbar);
        // Centres the 28-point chip in the 48-point toolbar; the 32-point buttons further on sit
        // at 8 for the same reason.
        chip->move(x, 10);
        x += chip->width() + 8;
        connect(chip, &QAbstractButton::clicked, this, [this, a] {
            m_state.chooseAspect(a);
            refresh();
        });
        m_chips.append(chip);
    }
    m_free = new PickerChip(QStringLiteral("Free"), m_toolbar);
    m_free->move(x, 10);
    x += m_free->width() + 8;
    connect(m_free, &QAbstractButton::clicked, this, [this] {
        m_state.unlockRatio();
        refresh();
    });
    m_lock = new LockButton(m_toolbar);
    m_lock->move(x, 10);
    // Leaves 8 points either side of the 1-point divider that Toolbar paints.
    x += m_lock->width() + 8 + 1 + 8;
    connect(m_lock, &QAbstractButton::clicked, this, [this] {
        m_state.toggleLock();
        refresh();
    });
    m_cancel = new StyledButton(std::make_shared<RecSecondaryButtonStyle>(32), QStringLiteral("Cancel"), m_toolbar);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setGeometry(x, 8, m_cancel->sizeHint().width(), 32);
    x += m_cancel->width() + 8;
    m_use = new StyledButton(std::make_shared<RecPrimaryButtonStyle>(32), QStringLiteral("Use this region"), m_toolbar);
    m_use->setGeometry(x, 8, m_use->sizeHint().width(), 32);
    x += m_use->width() + 8;
    m_toolbar->resize(x, 48);
    // Must be set before the first refresh, because the state uses this width both to place the
    // toolbar and to ignore presses on it.
    m_state.setToolbarWidth(x);
    connect(m_cancel, &QAbstractButton::clicked, this, &RegionPickerView::cancel);
    // Passes the box unrounded; finish rounds it once it is in pixels.
    connect(m_use, &QAbstractButton::clicked, this, [this] {
        if (m_state.rect())
            finish(*m_state.rect());
    });
    // Brings the toolbar, chips and cursor in line with the starting state, including a region
    // passed in.
    refresh();
}

QAbstractButton *RegionPickerView::aspectChip(CaptureAspect aspect) const
{
    // Gives null when the index lies outside the list.
    return m_chips.value(int(aspect));
}

QString RegionPickerView::hint() const
{
    return m_state.rect() ? KeyNames::inText(QStringLiteral("Drag inside to move · drag a handle to resize · hold ⇧ to ignore the ratio · Esc cancels"))
                          : QStringLiteral("Drag to draw a box · click a window to snap to it · Esc cancels");
}

// Call after a change to the box, aspect or lock: the widgets keep their own copies of the
// selection and position.
void RegionPickerView::refresh()
{
    const std::optional<QRectF> &box = m_state.rect();
    m_toolbar->setVisible(box.has_value());
    if (box)
        m_toolbar->move(m_state.toolbarFrame()->topLeft().toPoint());
    // The toolbar is moved first because the shadow is cast from its new geometry.
    m_toolbarShadow->castFrom(box ? QRectF(m_toolbar->geometry()) : QRectF(), toolbarRadius);
    // While unlocked no aspect chip is lit and "Free" is lit instead, though the state still
    // remembers the aspect for the next lock.
    for (int i = 0; i < m_chips.size(); ++i)
        static_cast<PickerChip *>(m_chips[i])->setSelected(m_state.locked() && int(m_state.aspect()) == i);
    static_cast<PickerChip *>(m_free)->setSelected(!m_state.locked());
    static_cast<LockButton *>(m_lock)->setLocked(m_state.locked());
    setCursor(box ? Qt::OpenHandCursor : Qt::CrossCursor);
    update();
}

void RegionPickerView::finish(const QRectF &box)
{
    if (m_finished)
        return;
    // Set before the callback, so a second confirm or cancel arriving during or after it does
    // nothing.
    m_finished = true;
    // Points to pixels, then the smallest whole-pixel rectangle holding it.
    const QRectF pixels = integral(QRectF(box.x() * m_dpr, box.y() * m_dpr, box.width() * m_dpr, box.height() * m_dpr));
    // A box from 10.3 points, 100.5 wide, at a ratio of 2 spans 20.6 to 221.6 pixels and is
    // reported as 20 to 222, so 202 wide. The aspect is left empty when unlocked.
    if (m_done)
        m_done(Rect { pixels.x(), pixels.y(), pixels.width(), pixels.height() }, m_state.finishedAspect());
}

void RegionPickerView::confirmRegion()
{
    // Without a box, Return does nothing and the picker stays open.
    if (m_state.rect())
        finish(integral(*m_state.rect()));
}

void RegionPickerView::cancel()
{
    if (m_finished)
        return;
    m_finished = true;
    // Two empty values tell the callback that nothing was chosen.
    if (m_done)
        m_done(std::nullopt, std::nullopt);
}

void RegionPickerView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressAt = event->position();
    // Start and current point are equal here, so this only settles the gesture's mode and moves
    // nothing. Presses on the toolbar's bare background also arrive, as a plain QWidget passes
    // them to its parent, and the state turns those down.
    m_state.dragChanged(*m_pressAt, event->position(), shiftHeld());
    refresh();
}

void RegionPickerView::mouseMoveEvent(QMouseEvent *event)
{
    // Continues the gesture only while the left button is held after a press seen here; otherwise
    // the move just updates the hover point.
    if (m_pressAt && (event->buttons() & Qt::LeftButton))
        m_state.dragChanged(*m_pressAt, event->position(), shiftHeld());
    else
        m_state.hoverChanged(event->position());
    refresh();
}

void RegionPickerView::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing another button in mid-drag does not end the gesture.
    if (event->button() != Qt::LeftButton || !m_pressAt)
        return;
    m_state.dragEnded(event->position(), shiftHeld());
    m_pressAt.reset();
    refresh();
}

void RegionPickerView::leaveEvent(QEvent *)
{
    // Removes the crosshair and window highlight once the pointer is gone. A repaint is enough,
    // since the toolbar does not depend on hover.
    m_state.hoverChanged(std::nullopt);
    update();
}

void RegionPickerView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        cancel();
    else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        confirmRegion();
    else
        QWidget::keyPressEvent(event);
}

void RegionPickerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF all(QPointF(), m_state.screen());
    const QColor accent = Theme::accent();
    // Odd-even filling over two rectangles darkens the screen and leaves the box clear; 0.55 gives
    // an alpha of 140.
    auto shadeExcept = [&](const QRectF &box, double opacity) {
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        path.addRect(all);
        path.addRect(box);
        painter.fillPath(path, QColor(0, 0, 0, int(std::round(255 * opacity))));
    };
    const bool shift = shiftHeld();
    if (const std::optional<QRectF> &box = m_state.rect()) {
        const QRectF b = *box;
        shadeExcept(b, 0.55);
        // The glow, then the border inside the box.
        paintGlow(painter, b, devicePixelRatioF());
        painter.setPen(QPen(accent, 2));
        // The 2-point pen is centred on its path, so insetting by 1 keeps the border within the
        // box: an edge at 100 is painted from 100 to 102.
        painter.drawRect(b.adjusted(1, 1, -1, -1));
        // Draws the lines at one and two thirds: 100 and 200 points in on a 300-wide box.
        for (int n = 1; n <= 2; ++n) {
            painter.fillRect(QRectF(b.left() + b.width() * n / 3, b.top(), 1, b.height()), QColor(255, 255, 255, 64));
            painter.fillRect(QRectF(b.left(), b.top() + b.height() * n / 3, b.width(), 1), QColor(255, 255, 255, 64));
        }
        for (const Handle h : handles) {
            // The square is 10 points across, while handleAt accepts a press up to 12 points from
            // its centre.
            const QRectF square(point(h, b) - QPointF(5, 5), QSizeF(10, 10));
            RoundedShape::fill(painter, square, 3, Qt::white);
            RoundedShape::border(painter, square, 3, accent, 1.5);
        }
        const QFont labelFont = Theme::font(12, QFont::DemiBold, true);
        const QString label = m_state.sizeLabel();
        // Sized from the text, with 10 points either side. Placed 34 above the box and 26 tall,
        // the label leaves a gap of 8.
        const QRectF labelRect(sizeLabelOrigin(b), QSizeF(std::ceil(QFontMetricsF(labelFont).horizontalAdvance(label)) + 20, 26));
        RoundedShape::fill(painter, labelRect, 7, accent);
        painter.setFont(labelFont);
        painter.setPen(Qt::white);
        painter.drawText(labelRect, Qt::AlignCenter, label);
    } else {
        // Before a first box exists, the band gets the same cut-out as a finished box; with no
        // band the whole screen gets a lighter, even shade.
        if (const std::optional<QRectF> band = m_state.rubberBand(shift)) {
            shadeExcept(*band, 0.55);
            painter.setPen(QPen(accent, 2));
            painter.drawRect(band->adjusted(1, 1, -1, -1));
        } else {
            painter.fillRect(all, QColor(0, 0, 0, 115));
        }
        if (const std::optional<RegionSnapWindow> window = m_state.hoveredWindow()) {
            RoundedShape::fill(painter, window->frame, 6, Theme::withOpacity(accent, 0.18));
            RoundedShape::border(painter, window->frame, 6, accent, 2);
            painter.setFont(Theme::font(10.5, QFont::DemiBold));
            painter.setPen(Qt::white);
            // drawText places the baseline at the given point, so the ascent is added to put the
            // top of the name 6 points below the frame's top.
            painter.drawText(window->frame.topLeft() + QPointF(8, 6 + QFontMetricsF(painter.font()).ascent()), window->name);
        }
        // The crosshair guides the start of a drag and goes once the drag has passed the click
        // distance.
        const bool moved = m_state.drag() && m_state.drag()->moved;
        if (const std::optional<QPointF> &at = m_state.hover(); at && !moved) {
            // Keeps the 1-point lines crisp at fractional positions; antialiasing is turned on
            // again below.
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.fillRect(QRectF(at->x(), at->y() - 35, 1, 70), Qt::white);
            painter.fillRect(QRectF(at->x() - 35, at->y(), 70, 1), Qt::white);
            const QFont mono = Theme::font(10.5, QFont::DemiBold, true);
            painter.setFont(mono);
            // Shows the position in points with the fraction dropped, so 99.8 reads as 99.
            painter.drawText(*at + QPointF(12, 10 + QFontMetricsF(mono).ascent()),
                QString::number(qint64(at->x())) + QStringLiteral(", ") + QString::number(qint64(at->y())));
            painter.setRenderHint(QPainter::Antialiasing);
        }
    }
    const QFont hintFont = Theme::font(12);
    const double hintHeight = QFontMetricsF(hintFont).height();
    painter.setFont(hintFont);
    painter.setPen(QColor(0xC9, 0xC9, 0xD1));
    // Drawn last, so the hint stays readable above the shade and the box, its line ending 16
    // points from the bottom.
    painter.drawText(QRectF(0, height() - 16 - hintHeight, width(), hintHeight), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, hint());
}

} // namespace corvelle
