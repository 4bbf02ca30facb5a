/*
 * Holds the editor's passing interface state and tells its views about changes. The setters share
 * one pattern, generated by a macro: an equal value is dropped, a new one is stored and then
 * announced. The cut toast adds a timed path, in which showCutToast builds the text, stores it
 * through the normal setter and later clears it the same way, so views need only listen to the
 * change signal.
 */
#include "app/editor/produce_ui.h"

#include <QTimer>

#include <cmath>

namespace corvelle {

std::optional<CalloutTool> calloutToolFromRaw(const QString &raw)
{
    if (raw == QLatin1String("text"))
        return CalloutTool::text;
    if (raw == QLatin1String("shape"))
        return CalloutTool::shape;
    return std::nullopt;
}

// The inverse of calloutToolFromRaw. A tool added to the enum needs its own case here, since
// whatever is not text comes out as "shape".
QString rawValue(CalloutTool tool)
{
    return tool == CalloutTool::text ? QStringLiteral("text") : QStringLiteral("shape");
}

ProduceUI::ProduceUI(QObject *parent)
    : QObject(parent)
{
}

// The comparison comes first, so a view that writes back the value it was just told about does not
// start a loop. The signal follows the assignment, so a slot that calls the getter sees the new
// value. For the optional fields, no value and a value of 0 count as different.
#define CORVELLE_SETTER(Name, member, Type, signal)                                                          \
    void ProduceUI::Name(Type value)                                                                          \
    {                                                                                                          \
        if (member == value)                                                                                  \
            return;                                                                                            \
        member = std::move(value);                                                                             \
        Q_EMIT signal();                                                                                       \
    }

CORVELLE_SETTER(setTimelineHeight, m_timelineHeight, std::optional<double>, timelineHeightChanged)
CORVELLE_SETTER(setStylePicker, m_stylePicker, std::optional<CalloutTool>, stylePickerChanged)
CORVELLE_SETTER(setPending, m_pending, std::optional<PendingCallout>, pendingChanged)
CORVELLE_SETTER(setSvgError, m_svgError, bool, svgErrorChanged)
CORVELLE_SETTER(setExportCardOpen, m_exportCardOpen, bool, exportCardOpenChanged)
CORVELLE_SETTER(setExportCardJob, m_exportCardJob, std::optional<QUuid>, exportCardJobChanged)
CORVELLE_SETTER(setCutToast, m_cutToast, std::optional<QString>, cutToastChanged)
CORVELLE_SETTER(setFinishedToast, m_finishedToast, std::optional<QUuid>, finishedToastChanged)
CORVELLE_SETTER(setAddRecordingOpen, m_addRecordingOpen, bool, addRecordingOpenChanged)
CORVELLE_SETTER(setTimelineZoom, m_timelineZoom, double, timelineZoomChanged)
CORVELLE_SETTER(setScrollLanesToBottom, m_scrollLanesToBottom, int, scrollLanesToBottomChanged)
CORVELLE_SETTER(setPanelSheetOpen, m_panelSheetOpen, bool, panelSheetOpenChanged)
CORVELLE_SETTER(setDevWidth, m_devWidth, std::optional<double>, devWidthChanged)

#undef CORVELLE_SETTER

QString ProduceUI::cutToastText(double seconds, double at)
{
    // A negative, infinite or NaN start counts as 0, and the cap keeps the conversion to an
    // integer in range. The fraction is cut off, not rounded: 75.9 gives 75 and reads "01:15".
    // Minutes do not roll over into hours, so 3725 reads "62:05".
    const double clamped = std::isfinite(at) ? std::max(at, 0.0) : 0.0;
    const long long s = (long long)(std::trunc(std::min(clamped, 9.0e15)));
    const QString time = QString::asprintf("%02lld:%02lld", s / 60, s % 60);
    return QString::asprintf("%.1f s cut from ", std::isfinite(seconds) ? seconds : 0.0) + time + QLatin1Char('.');
}

void ProduceUI::showCutToast(double seconds, double at)
{
    const QString text = cutToastText(seconds, at);
    setCutToast(text);
    // The timer remembers its own text, so one started for an earlier cut leaves a newer toast
    // with other words alone. With this object as its context it does not fire after the object is
    // gone.
    QTimer::singleShot(m_cutToastMs, this, [this, text] {
        if (m_cutToast == text)
            setCutToast(std::nullopt);
    });
}

} // namespace corvelle
