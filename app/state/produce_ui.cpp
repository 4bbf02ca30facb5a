/*
 * Keeps the editor's transient values, announcing changes through their signals, and picks which
 * reported marker anchors the edit card. The setters hand their field, the new value and the
 * matching signal to setPublished. CardAnchorKey keeps one report per marker; a change to that
 * list leads to recompute(), which compares the markers' places in the object tree and publishes
 * the winner. The cut toast uses the ordinary setter plus a timer that clears it later.
 */
#include "app/state/produce_ui.h"

#include "app/state/published_field.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace corvelle {

QString rawValue(CalloutTool tool)
{
    return tool == CalloutTool::text ? QStringLiteral("text") : QStringLiteral("shape");
}

// Reads back the two words rawValue() writes, so both must change together. The match is exact and
// case-sensitive: "Text" gives nullopt, not a default tool.
std::optional<CalloutTool> calloutToolFromRawValue(const QString &text)
{
    if (text == QLatin1String("text"))
        return CalloutTool::text;
    if (text == QLatin1String("shape"))
        return CalloutTool::shape;
    return std::nullopt;
}

CardAnchorKey::CardAnchorKey(QObject *parent)
    : QObject(parent)
{
}

void CardAnchorKey::report(QObject *marker, const std::optional<QRectF> &rect)
{
    if (!marker)
        return;
    auto found = std::find_if(m_reports.begin(), m_reports.end(), [marker](const Report &r) { return r.key == marker; });
    if (!rect) {
        // Withdrawing a marker that is not listed changes nothing, so no recompute is needed.
        if (found == m_reports.end())
            return;
        m_reports.erase(found);
    } else if (found != m_reports.end()) {
        found->rect = *rect;
    } else {
        m_reports.append({ marker, marker, *rect });
        // By the time destroyed is emitted the marker is no longer a widget, so the handler only
        // compares its address. Passing this as context ends the connection when the CardAnchorKey
        // goes first.
        connect(marker, &QObject::destroyed, this, [this, marker] {
            m_reports.removeIf([marker](const Report &r) { return r.key == marker; });
            recompute();
        });
    }
    recompute();
}

namespace {

// The chain from the root down to `object`, each with its index among its parent's children.
QList<std::pair<const QObject *, qsizetype>> ancestry(const QObject *object)
{
    QList<std::pair<const QObject *, qsizetype>> chain;
    for (const QObject *o = object; o; o = o->parent()) {
        const QObject *parent = o->parent();
        // The root has no siblings and gets 0, an index that is never compared.
        chain.prepend({ o, parent ? parent->children().indexOf(const_cast<QObject *>(o)) : 0 });
    }
    return chain;
}

} // namespace

bool CardAnchorKey::beforeInViewOrder(const QObject *a, const QObject *b)
{
    // Neither object may be null: a null gives an empty chain, and first() needs an entry.
    const auto chainA = ancestry(a);
    const auto chainB = ancestry(b);
    // std::less gives a consistent total order even for unrelated pointers, which the built-in <
    // does not promise.
    if (chainA.first().first != chainB.first().first)
        return std::less<const QObject *>()(chainA.first().first, chainB.first().first);
    const qsizetype common = std::min(chainA.size(), chainB.size());
    // The roots are equal, so the walk starts one level down. The first level where the chains
    // part decides: below children 0 and 1 of the same root, everything under child 0 comes first,
    // however deep it lies.
    for (qsizetype i = 1; i < common; ++i) {
        if (chainA[i].first != chainB[i].first)
            return chainA[i].second < chainB[i].second;
    }
    // One chain is the start of the other, so the shorter one belongs to the ancestor. An object
    // compared with itself gives false.
    return chainA.size() < chainB.size();
}

void CardAnchorKey::recompute()
{
    // Must come before the loop, which passes the markers on to beforeInViewOrder().
    m_reports.removeIf([](const Report &r) { return r.marker.isNull(); });
    const Report *first = nullptr;
    for (const Report &r : std::as_const(m_reports)) {
        if (!first || beforeInViewOrder(r.marker, first->marker))
            first = &r;
    }
    std::optional<CardAnchor> value;
    if (first)
        value = CardAnchor { first->marker, first->rect };
    // The rect counts as well as the widget, so a block that moves under the same marker is still
    // announced. The value is stored before the signal, so a slot that reads value() gets the new
    // anchor.
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT changed();
}

ProduceUI::ProduceUI(QObject *parent)
    : QObject(parent)
{
}


// These setters pass values on as given: they check no range and keep no two fields in step, so
// closing the export card leaves its job set.
void ProduceUI::setTimelineHeight(std::optional<double> v) { setPublished(this, m_timelineHeight, v, &ProduceUI::timelineHeightChanged); }
void ProduceUI::setStylePicker(std::optional<CalloutTool> v) { setPublished(this, m_stylePicker, v, &ProduceUI::stylePickerChanged); }
void ProduceUI::setPending(const std::optional<PendingCallout> &v) { setPublished(this, m_pending, v, &ProduceUI::pendingChanged); }
void ProduceUI::setSvgError(bool v) { setPublished(this, m_svgError, v, &ProduceUI::svgErrorChanged); }
void ProduceUI::setSvgErrorReason(const QString &v) { setPublished(this, m_svgErrorReason, v, &ProduceUI::svgErrorReasonChanged); }
void ProduceUI::setExportCardOpen(bool v) { setPublished(this, m_exportCardOpen, v, &ProduceUI::exportCardOpenChanged); }
void ProduceUI::setExportCardJob(const std::optional<QUuid> &v) { setPublished(this, m_exportCardJob, v, &ProduceUI::exportCardJobChanged); }
void ProduceUI::setCutToast(const std::optional<QString> &v) { setPublished(this, m_cutToast, v, &ProduceUI::cutToastChanged); }
void ProduceUI::setFinishedToast(const std::optional<QUuid> &v) { setPublished(this, m_finishedToast, v, &ProduceUI::finishedToastChanged); }
void ProduceUI::setAddRecordingOpen(bool v) { setPublished(this, m_addRecordingOpen, v, &ProduceUI::addRecordingOpenChanged); }
void ProduceUI::setTimelineZoom(double v) { setPublished(this, m_timelineZoom, v, &ProduceUI::timelineZoomChanged); }
void ProduceUI::setScrollLanesToBottom(int v) { setPublished(this, m_scrollLanesToBottom, v, &ProduceUI::scrollLanesToBottomChanged); }
void ProduceUI::setPendingRename(const std::optional<QUuid> &v) { setPublished(this, m_pendingRename, v, &ProduceUI::pendingRenameChanged); }
void ProduceUI::setPendingLaneRename(const std::optional<QUuid> &v) { setPublished(this, m_pendingLaneRename, v, &ProduceUI::pendingLaneRenameChanged); }
void ProduceUI::setPanelSheetOpen(bool v) { setPublished(this, m_panelSheetOpen, v, &ProduceUI::panelSheetOpenChanged); }
void ProduceUI::setDevWidth(std::optional<double> v) { setPublished(this, m_devWidth, v, &ProduceUI::devWidthChanged); }

QString ProduceUI::cutToastText(double seconds, double at)
{
    // Converting NaN, infinity or a double too large for long long would be undefined, so
    // non-finite times become 0 and the rest are clamped first.
    const double start = std::isfinite(at) ? std::clamp(at, 0.0, 9.0e15) : 0.0;
    const long long s = (long long)std::trunc(start);
    // Minutes do not roll over into hours, and two digits are a minimum width: 75.9 s reads 01:15
    // and 3725 s reads 62:05.
    return QStringLiteral("%1 s cut from %2:%3.")
        .arg(QString::number(std::isfinite(seconds) ? seconds : 0.0, 'f', 1))
        .arg(s / 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

void ProduceUI::showCutToast(double seconds, double at)
{
    const QString text = cutToastText(seconds, at);
    setCutToast(text);
    QPointer<ProduceUI> self(this);
    // A newer toast does not cancel this timer, so the text decides. With A shown at 0 s and B at
    // 3 s, A's timer finds B at 4 s and leaves it; B's own timer clears it at 7 s.
    QTimer::singleShot(cutToastMs, this, [self, text] {
        if (self && self->m_cutToast == text)
            self->setCutToast(std::nullopt);
    });
}

} // namespace corvelle
