/*
 * Builds the controls for a window or region source and the texts they show. The widgets keep no
 * copy of the recording choices: a click calls the RecordingController, and its change signals run
 * a refresh that reads labels, visibility and selection back from it. Both constructors that
 * connect these signals also call refresh once, because signals only report later changes. The
 * controller and app state are held by reference, so they must stay alive while the widgets use
 * them.
 */
#include "app/setup/source_options.h"

#include "app/recording/recording_controller.h"
#include "app/setup/setup_text.h"
#include "app/state/app_state.h"
#include "app/ui/focus_ring.h"
#include "app/ui/rec_button_label.h"
#include "app/ui/rec_button_styles.h"
#include "app/ui/rec_controls.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/shared_styles.h"
#include "app/ui/styled_button.h"
#include "app/ui/theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace corvelle {

namespace SourceOptions {

bool isAlreadyWide(const QList<WindowOption> &windows, std::optional<std::uint32_t> windowID)
{
    if (!windowID)
        return false;
    // A 1366×768 window gives 1.7786, within 0.02 of 1.7778, and counts as wide; 1280×800 gives
    // 1.6 and does not.
    for (const WindowOption &w : windows)
        if (w.id == *windowID)
            return std::abs(w.size.width / std::max(w.size.height, 1.0) - 16.0 / 9.0) < 0.02;
    return false;
}

QString formatWhole(double value, const QLocale &locale)
{
    // NaN and infinity have no whole-number form, so they show as 0.
    if (!std::isfinite(value))
        return QString::number(qint64(0));
    return locale.toString(value, 'f', 0);
}

// The size is rounded and grouped, while the origin is cut toward zero and not grouped: width
// 1727.6 reads 1,728 where commas group digits, and x 96.7 reads 96.
QString regionSummary(const Rect &region, const QLocale &locale)
{
    return formatWhole(region.width, locale) + QStringLiteral(" × ") + formatWhole(region.height, locale) + QStringLiteral(" at ")
        + QString::number(qint64(region.x)) + QStringLiteral(", ") + QString::number(qint64(region.y));
}

QString fitToast(const WindowSizer::Result &result)
{
    switch (result.kind) {
    case WindowSizer::Result::Kind::done:
        return QStringLiteral("Window is now ") + QString::number(qint64(result.size.width())) + QStringLiteral("×")
            + QString::number(qint64(result.size.height())) + QStringLiteral(", 16:9");
    case WindowSizer::Result::Kind::needsPermission:
        return QStringLiteral("Allow Wendlow under Accessibility in system settings, then click again");
    case WindowSizer::Result::Kind::notFound:
        return QStringLiteral("Couldn't find that window. Click Refresh and try again");
    case WindowSizer::Result::Kind::refused:
        return QStringLiteral("That app won't resize to 16:9. Turn on Fill frame in Look instead");
    }
    return {};
}

} // namespace SourceOptions

WindowFitRow::WindowFitRow(AppState &app, RecordingController &rec, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_rec(rec)
    , m_sizer([](std::uint32_t id, double aspect) { return WindowSizer::fit(id, aspect); })
    , m_refresh(new StyledButton(std::make_shared<PlainButtonStyle>(Theme::labelFont(), Theme::textSecondary()),
          ButtonLabel { QStringLiteral("Refresh"), LabelIcon::symbol(QStringLiteral("arrow.clockwise"), 12), 6 }, this))
    , m_fit(new StyledButton(std::make_shared<SecondaryButtonStyle>(true), QStringLiteral("Make 16:9"), this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_fit->setToolTip(QStringLiteral("Resize this window to the video's shape so nothing gets cropped"));
    // No layout manages the two buttons, so the row takes its height from the taller one here and
    // resizeEvent places them.
    setFixedHeight(std::max(m_fit->sizeHint().height(), m_refresh->sizeHint().height()));
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { m_rec.refreshSources(); });
    connect(m_fit, &QAbstractButton::clicked, this, [this] {
        if (const auto id = m_rec.windowID())
            fitWindow(*id);
    });
    connect(&rec, &RecordingController::windowIDChanged, this, &WindowFitRow::refresh);
    connect(&rec, &RecordingController::windowsChanged, this, &WindowFitRow::refresh);
    refresh();
}

// Waits for m_sizer, which must hold a callable, and toasts every outcome, failures included.
void WindowFitRow::fitWindow(std::uint32_t windowID)
{
    const WindowSizer::Result result = m_sizer(windowID, 16.0 / 9.0);
    m_app.toast(SourceOptions::fitToast(result));
    // The new shape shows in the list (and the fit button) after a fresh read.
    if (result.kind == WindowSizer::Result::Kind::done || result.kind == WindowSizer::Result::Kind::refused) {
        // Queued so the reread starts after the current handler has returned. With the row as
        // context, the call is dropped if the row is destroyed first; the QPointer covers the
        // controller going away in between.
        QPointer<RecordingController> rec(&m_rec);
        QMetaObject::invokeMethod(this, [rec] { if (rec) rec->refreshSources(); }, Qt::QueuedConnection);
    }
}

// A chosen id missing from the window list still gets an enabled "Make 16:9", since isAlreadyWide
// is false for it; no id at all hides the button.
void WindowFitRow::refresh()
{
    const bool wide = SourceOptions::isAlreadyWide(m_rec.windows(), m_rec.windowID());
    m_fit->setLabel(ButtonLabel { wide ? QStringLiteral("Already 16:9") : QStringLiteral("Make 16:9"),
        LabelIcon::symbol(QStringLiteral("rectangle.ratio.16.to.9"), 12), 6 });
    m_fit->setEnabled(!wide);
    m_fit->setVisible(m_rec.windowID().has_value());
    // The new label can change the button's width, and its visibility decides where Refresh sits,
    // so positions are recomputed last. Null works because resizeEvent does not use its argument.
    resizeEvent(nullptr);
}

// Places the buttons from the right edge leftward. In a row 300 wide with a fit button of 110,
// that button starts at 190 and Refresh ends at 180; with the fit button hidden, Refresh ends at
// 300.
void WindowFitRow::resizeEvent(QResizeEvent *)
{
    int x = width();
    // isHidden concerns the button itself; isVisible would also be false while the row is not yet
    // on screen, and the button would be left unplaced.
    if (!m_fit->isHidden()) {
        const QSize fit = m_fit->sizeHint();
        x -= fit.width();
        m_fit->setGeometry(x, (height() - fit.height()) / 2, fit.width(), fit.height());
        x -= 10;
    }
    const QSize refresh = m_refresh->sizeHint();
    m_refresh->setGeometry(x - refresh.width(), (height() - refresh.height()) / 2, refresh.width(), refresh.height());
}

AspectChip::AspectChip(CaptureAspect aspect, QWidget *parent)
    : QAbstractButton(parent)
    , m_aspect(aspect)
{
    setText(CaptureAspects::rawValue(aspect));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    FocusRing::setRadius(this, FocusRing::capsule);
}

// Separate from QAbstractButton's checked state: a click does not change it, and RegionOptions
// sets it from the controller's aspect.
void AspectChip::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QSize AspectChip::sizeHint() const
{
    // The text is centred, so the extra 26 leaves about 13 on each side. The font must match the
    // one in paintEvent, or the text could outgrow the chip.
    return { int(std::ceil(QFontMetricsF(Theme::font(13, QFont::DemiBold)).horizontalAdvance(text()) + 26)), 32 };
}

void AspectChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double radius = RoundedShape::capsuleRadius(rect());
    RoundedShape::fill(painter, rect(), radius, m_selected ? Theme::accent() : QColor(0x1B, 0x1B, 0x21));
    RoundedShape::border(painter, rect(), radius, m_selected ? Theme::accent() : QColor(0x2C, 0x2C, 0x35));
    painter.setFont(Theme::font(13, QFont::DemiBold));
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

RegionOptions::RegionOptions(RecordingController &rec, QWidget *parent)
    : QWidget(parent)
    , m_rec(rec)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    m_display = new RecDropdown(QStringLiteral("Display"), [this](const QVariant &option) {
        // An invalid QVariant converts to 0, so validity is checked as well; otherwise it could
        // match a display whose id is 0. No match falls back to "Display".
        for (const DisplayOption &d : m_rec.displays())
            if (option.isValid() && d.id == option.toUInt())
                return d.name;
        return QStringLiteral("Display");
    }, this);
    layout->addWidget(m_display);
    connect(m_display, &RecDropdown::selected, this, [this](const QVariant &option) { m_rec.setDisplayID(option.toUInt()); });

    auto *aspectRow = new QWidget(this);
    auto *aspectLayout = new QHBoxLayout(aspectRow);
    aspectLayout->setContentsMargins(0, 0, 0, 0);
    aspectLayout->setSpacing(6);
    aspectLayout->addWidget(new SetupText(QStringLiteral("Aspect"), Theme::font(13, QFont::Medium), QColor(0xA0, 0xA0, 0xAD), aspectRow));
    aspectLayout->addStretch(1);
    for (const CaptureAspect aspect : { CaptureAspect::wide, CaptureAspect::standard, CaptureAspect::square, CaptureAspect::vertical }) {
        auto *chip = new AspectChip(aspect, aspectRow);
        aspectLayout->addWidget(chip);
        m_chips.append(chip);
        // The aspect is captured by value because the loop variable is gone by the time of a
        // click. The chip's look changes only when refresh runs.
        connect(chip, &QAbstractButton::clicked, this, [this, aspect] { m_rec.setAspect(aspect); });
    }
    layout->addWidget(aspectRow);

    auto *summaryRow = new QWidget(this);
    auto *summaryLayout = new QHBoxLayout(summaryRow);
    summaryLayout->setContentsMargins(0, 0, 0, 0);
    m_summary = new SetupText(QString(), Theme::font(13, QFont::Normal, true), QColor(0xA0, 0xA0, 0xAD), summaryRow);
    summaryLayout->addWidget(m_summary);
    summaryLayout->addStretch(1);
    m_adjust = new StyledButton(std::make_shared<RecSecondaryButtonStyle>(32), RecButtonLabel { QStringLiteral("Adjust region…"), std::nullopt }, summaryRow);
    summaryLayout->addWidget(m_adjust);
    connect(m_adjust, &QAbstractButton::clicked, this, [this] { m_rec.showRegionPicker(); });
    layout->addWidget(summaryRow);

    connect(&rec, &RecordingController::displaysChanged, this, &RegionOptions::refresh);
    connect(&rec, &RecordingController::displayIDChanged, this, &RegionOptions::refresh);
    connect(&rec, &RecordingController::aspectChanged, this, &RegionOptions::refresh);
    connect(&rec, &RecordingController::regionChanged, this, &RegionOptions::refresh);
    refresh();
}

// Gives null for an aspect that has no chip, so callers must allow for it.
AspectChip *RegionOptions::chip(CaptureAspect aspect) const
{
    for (AspectChip *chip : m_chips)
        if (chip->aspect() == aspect)
            return chip;
    return nullptr;
}

QString RegionOptions::summaryText() const
{
    return m_summary->text();
}

void RegionOptions::refresh()
{
    QList<QVariant> options;
    // Ids are wrapped as uint, which the dropdown's label and selection handlers read back with
    // toUInt.
    for (const DisplayOption &d : m_rec.displays())
        options.append(QVariant::fromValue(uint(d.id)));
    m_display->setOptions(options);
    m_display->setSelection(QVariant::fromValue(uint(m_rec.displayID())));
    m_display->setVisible(m_rec.displays().size() >= 2);
    // Setting every chip, not just the chosen one, clears the previous choice in the same pass.
    for (AspectChip *chip : m_chips)
        chip->setSelected(chip->aspect() == m_rec.aspect());
    m_summary->setText(SourceOptions::regionSummary(m_rec.regionRect()));
}

} // namespace corvelle
