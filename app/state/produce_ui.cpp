#include "app/state/produce_ui.h"

#include "app/state/published_field.h"

#include <QPointer>
#include <QTimer>

#include <cmath>

namespace corvelle {

QString rawValue(CalloutTool tool)
{
    return tool == CalloutTool::text ? QStringLiteral("text") : QStringLiteral("shape");
}

std::optional<CalloutTool> calloutToolFromRawValue(const QString &text)
{
    if (text == QLatin1String("text"))
        return CalloutTool::text;
    if (text == QLatin1String("shape"))
        return CalloutTool::shape;
    return std::nullopt;
}

ProduceUI::ProduceUI(QObject *parent)
    : QObject(parent)
{
}


void ProduceUI::setTimelineHeight(std::optional<double> v) { setPublished(this, m_timelineHeight, v, &ProduceUI::timelineHeightChanged); }
void ProduceUI::setStylePicker(std::optional<CalloutTool> v) { setPublished(this, m_stylePicker, v, &ProduceUI::stylePickerChanged); }
void ProduceUI::setPending(const std::optional<PendingCallout> &v) { setPublished(this, m_pending, v, &ProduceUI::pendingChanged); }
void ProduceUI::setSvgError(bool v) { setPublished(this, m_svgError, v, &ProduceUI::svgErrorChanged); }
void ProduceUI::setExportCardOpen(bool v) { setPublished(this, m_exportCardOpen, v, &ProduceUI::exportCardOpenChanged); }
void ProduceUI::setExportCardJob(const std::optional<QUuid> &v) { setPublished(this, m_exportCardJob, v, &ProduceUI::exportCardJobChanged); }
void ProduceUI::setCutToast(const std::optional<QString> &v) { setPublished(this, m_cutToast, v, &ProduceUI::cutToastChanged); }
void ProduceUI::setFinishedToast(const std::optional<QUuid> &v) { setPublished(this, m_finishedToast, v, &ProduceUI::finishedToastChanged); }
void ProduceUI::setAddRecordingOpen(bool v) { setPublished(this, m_addRecordingOpen, v, &ProduceUI::addRecordingOpenChanged); }
void ProduceUI::setTimelineZoom(double v) { setPublished(this, m_timelineZoom, v, &ProduceUI::timelineZoomChanged); }
void ProduceUI::setScrollLanesToBottom(int v) { setPublished(this, m_scrollLanesToBottom, v, &ProduceUI::scrollLanesToBottomChanged); }
void ProduceUI::setPanelSheetOpen(bool v) { setPublished(this, m_panelSheetOpen, v, &ProduceUI::panelSheetOpenChanged); }
void ProduceUI::setDevWidth(std::optional<double> v) { setPublished(this, m_devWidth, v, &ProduceUI::devWidthChanged); }

QString ProduceUI::cutToastText(double seconds, double at)
{
    const double start = std::isfinite(at) ? std::clamp(at, 0.0, 9.0e15) : 0.0;
    const long long s = (long long)std::trunc(start);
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
    QTimer::singleShot(cutToastMs, this, [self, text] {
        if (self && self->m_cutToast == text)
            self->setCutToast(std::nullopt);
    });
}

} // namespace corvelle
