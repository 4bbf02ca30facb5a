/*
 * Draws a capsule sized to one export job and redraws it as the job moves on. setJob() swaps the
 * job together with its signal connections; each signal then asks for a new size and a repaint,
 * and both read the job's state afresh, so no state is cached here. sizeHint(), barRect() and
 * paintEvent() measure the same label in the same font, so their padding and gaps have to stay in
 * step. The job is held by a weak pointer, so the null checks also cover a job that was deleted
 * elsewhere.
 */
#include "app/editor/export_chip.h"

#include "app/document/export_job.h"
#include "app/state/produce_ui.h"
#include "app/ui/flow_icon.h"
#include "app/ui/overlay_paint.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/theme.h"

#include <QPainter>

#include <cmath>

namespace corvelle {

namespace {

constexpr double sidePadding = 10;
constexpr double spacing = 8;
const QColor labelColor(0xC9, 0xBE, 0xFF);
const QColor chipFill(0x2A, 0x24, 0x40);
const QColor barTrack(0x3A, 0x34, 0x50);
const QColor doneGreen(0x6F, 0xD3, 0xA8);
const QColor warningRed(0xFF, 0x8A, 0x8C);

QFont chipFont()
{
    return Theme::font(11.5, QFont::DemiBold);
}

} // namespace

ExportChip::ExportChip(ProduceUI *ui, QWidget *parent)
    : QAbstractButton(parent)
    , m_ui(ui)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Click to reopen the export card. You can keep editing; the export uses the project "
                              "as it was when you pressed Export."));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!m_job)
            return;
        // The job is chosen before the card is opened, so the card does not open on the previously
        // chosen one.
        m_ui->setExportCardJob(m_job->id());
        m_ui->setExportCardOpen(true);
    });
}

void ExportChip::setJob(ExportJob *job)
{
    if (job == m_job)
        return;
    // Without this the earlier job's signals would keep resizing and repainting the chip.
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_job = job;
    if (job) {
        // The label's width changes with the percentage and the state, so the layout has to ask
        // for the size hint again; a repaint alone would leave the old width.
        const auto changed = [this] {
            updateGeometry();
            update();
        };
        m_connections << connect(job, &ExportJob::progressChanged, this, changed)
                      << connect(job, &ExportJob::stateChanged, this, changed);
    }
    updateGeometry();
    update();
}

QString ExportChip::labelText() const
{
    if (!m_job)
        return {};
    switch (m_job->state()) {
    case ExportJob::State::running:
        return QStringLiteral("Exporting ") + OverlayPaint::percentText(m_job->progress());
    case ExportJob::State::done:
        return QStringLiteral("Exported");
    case ExportJob::State::failed:
        return QStringLiteral("Export failed");
    case ExportJob::State::cancelled:
        return QStringLiteral("Export cancelled");
    }
    return {};
}

namespace {

// These widths must match what paintEvent() draws after the label. Zero means nothing follows, and
// sizeHint() then drops the gap as well.
double trailingWidth(const ExportJob *job)
{
    if (!job)
        return 0;
    switch (job->state()) {
    case ExportJob::State::running:
        return ExportChip::barWidth;
    case ExportJob::State::done:
        return 11;
    case ExportJob::State::failed:
        return 12;
    case ExportJob::State::cancelled:
        return 0;
    }
    return 0;
}

} // namespace

// For a label 70.3 wide, the text counts as 71: a running job gives 20 + 71 + 8 + 60 = 159, a
// cancelled one 20 + 71 = 91.
QSize ExportChip::sizeHint() const
{
    const double text = std::ceil(QFontMetricsF(chipFont()).horizontalAdvance(labelText()));
    const double trailing = trailingWidth(m_job);
    const double width = sidePadding * 2 + text + (trailing > 0 ? spacing + trailing : 0);
    return QSize(int(std::ceil(width)), int(chipHeight));
}

QRectF ExportChip::barRect() const
{
    if (!m_job || m_job->state() != ExportJob::State::running)
        return {};
    const double text = std::ceil(QFontMetricsF(chipFont()).horizontalAdvance(labelText()));
    // The top is relative to the capsule, (26 - 4) / 2 = 11, not to the widget; paintEvent() adds
    // the capsule's own offset.
    return QRectF(sidePadding + text + spacing, (chipHeight - 4) / 2, barWidth, 4);
}

void ExportChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centres the capsule when the layout makes the widget taller: a height of 30 puts its top at
    // 2.
    const QRectF frame(0, (height() - chipHeight) / 2, width(), chipHeight);
    RoundedShape::fill(painter, frame, RoundedShape::capsuleRadius(frame), chipFill);
    if (!m_job)
        return;
    const QString label = labelText();
    const double text = std::ceil(QFontMetricsF(chipFont()).horizontalAdvance(label));
    painter.setFont(chipFont());
    painter.setPen(labelColor);
    painter.drawText(QRectF(sidePadding, frame.top(), text + 1, chipHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        label);
    const double x = sidePadding + text + spacing;
    const double mid = frame.center().y();
    switch (m_job->state()) {
    case ExportJob::State::running:
        OverlayPaint::progressBar(painter, barRect().translated(0, frame.top()), m_job->progress(), barTrack, Theme::accent());
        break;
    case ExportJob::State::done:
        FlowIcon::paint(painter, QRectF(x, mid - 5.5, 11, 11), FlowIcon::Kind::check, 3, doneGreen);
        break;
    case ExportJob::State::failed:
        FlowIcon::paint(painter, QRectF(x, mid - 6, 12, 12), FlowIcon::Kind::warning, 2, warningRed);
        break;
    case ExportJob::State::cancelled:
        break;
    }
}

} // namespace corvelle
