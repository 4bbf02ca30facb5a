#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvelle {

enum class CalloutTool { text, shape };

QString rawValue(CalloutTool tool);
std::optional<CalloutTool> calloutToolFromRawValue(const QString &text);

// A callout style armed for placing on the preview.
struct PendingCallout {
    CalloutTool tool = CalloutTool::text;
    QUuid styleID;
    std::optional<QString> svgFile; // an uploaded shape stored in the bundle
    bool operator==(const PendingCallout &) const = default;
};

// The editor screen's transient state that does not belong to the project: timeline height and zoom,
// the style picker and the armed callout, the export card and the toasts, the narrow editor's panel
// sheet and a forced layout width. One per run, never saved; nothing resets it between projects. GUI
// thread only.
class ProduceUI : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool svgError READ svgError WRITE setSvgError NOTIFY svgErrorChanged)
    Q_PROPERTY(bool exportCardOpen READ exportCardOpen WRITE setExportCardOpen NOTIFY exportCardOpenChanged)
    Q_PROPERTY(bool addRecordingOpen READ addRecordingOpen WRITE setAddRecordingOpen NOTIFY addRecordingOpenChanged)
    Q_PROPERTY(double timelineZoom READ timelineZoom WRITE setTimelineZoom NOTIFY timelineZoomChanged)
    Q_PROPERTY(int scrollLanesToBottom READ scrollLanesToBottom WRITE setScrollLanesToBottom NOTIFY scrollLanesToBottomChanged)
    Q_PROPERTY(bool panelSheetOpen READ panelSheetOpen WRITE setPanelSheetOpen NOTIFY panelSheetOpenChanged)

public:
    static constexpr int cutToastMs = 4000;

    explicit ProduceUI(QObject *parent = nullptr);

    std::optional<double> timelineHeight() const { return m_timelineHeight; }
    std::optional<CalloutTool> stylePicker() const { return m_stylePicker; }
    std::optional<PendingCallout> pending() const { return m_pending; }
    bool svgError() const { return m_svgError; }
    bool exportCardOpen() const { return m_exportCardOpen; }
    std::optional<QUuid> exportCardJob() const { return m_exportCardJob; }
    std::optional<QString> cutToast() const { return m_cutToast; }
    std::optional<QUuid> finishedToast() const { return m_finishedToast; }
    bool addRecordingOpen() const { return m_addRecordingOpen; }
    double timelineZoom() const { return m_timelineZoom; }
    int scrollLanesToBottom() const { return m_scrollLanesToBottom; }
    bool panelSheetOpen() const { return m_panelSheetOpen; }
    std::optional<double> devWidth() const { return m_devWidth; }

    void setTimelineHeight(std::optional<double> value);
    void setStylePicker(std::optional<CalloutTool> value);
    void setPending(const std::optional<PendingCallout> &value);
    void setSvgError(bool value);
    void setExportCardOpen(bool value);
    void setExportCardJob(const std::optional<QUuid> &value);
    void setCutToast(const std::optional<QString> &value);
    void setFinishedToast(const std::optional<QUuid> &value);
    void setAddRecordingOpen(bool value);
    void setTimelineZoom(double value);
    void setScrollLanesToBottom(int value);
    void setPanelSheetOpen(bool value);
    void setDevWidth(std::optional<double> value);

    // "2.3 s cut from 01:15.", cleared 4 s later unless a newer text replaced it.
    void showCutToast(double seconds, double at);
    static QString cutToastText(double seconds, double at);

Q_SIGNALS:
    void timelineHeightChanged();
    void stylePickerChanged();
    void pendingChanged();
    void svgErrorChanged();
    void exportCardOpenChanged();
    void exportCardJobChanged();
    void cutToastChanged();
    void finishedToastChanged();
    void addRecordingOpenChanged();
    void timelineZoomChanged();
    void scrollLanesToBottomChanged();
    void panelSheetOpenChanged();
    void devWidthChanged();

private:
    std::optional<double> m_timelineHeight;
    std::optional<CalloutTool> m_stylePicker;
    std::optional<PendingCallout> m_pending;
    bool m_svgError = false;
    bool m_exportCardOpen = false;
    std::optional<QUuid> m_exportCardJob;
    std::optional<QString> m_cutToast;
    std::optional<QUuid> m_finishedToast;
    bool m_addRecordingOpen = false;
    double m_timelineZoom = 0;
    int m_scrollLanesToBottom = 0;
    bool m_panelSheetOpen = false;
    std::optional<double> m_devWidth;
};

} // namespace corvelle
