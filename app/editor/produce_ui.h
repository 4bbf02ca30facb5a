#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvelle {

// Which callout style picker is open, or which kind of callout is armed.
enum class CalloutTool { text, shape };

// Its raw text ("text", "shape"); nothing for any other text, capitals included.
std::optional<CalloutTool> calloutToolFromRaw(const QString &raw);
QString rawValue(CalloutTool tool);

// The callout chosen in a style picker, waiting to be drawn on the preview.
struct PendingCallout {
    CalloutTool tool = CalloutTool::text;
    QUuid styleID;
    // An uploaded SVG shape stored in the bundle; none for built-in shapes and text.
    std::optional<QString> svgFile;

    bool operator==(const PendingCallout &) const = default;
};

// The editor's transient state that is not part of the project: timeline height and zoom, the open
// style picker and armed callout, the export card, the toasts, the narrow editor's panel sheet and a
// forced layout width. Nothing of it is saved, and opening another project resets none of it. Every
// assignment that changes a field emits that field's signal. GUI thread only.
class ProduceUI : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<double> timelineHeight READ timelineHeight WRITE setTimelineHeight NOTIFY timelineHeightChanged)
    Q_PROPERTY(std::optional<corvelle::CalloutTool> stylePicker READ stylePicker WRITE setStylePicker NOTIFY stylePickerChanged)
    Q_PROPERTY(std::optional<corvelle::PendingCallout> pending READ pending WRITE setPending NOTIFY pendingChanged)
    Q_PROPERTY(bool svgError READ svgError WRITE setSvgError NOTIFY svgErrorChanged)
    Q_PROPERTY(bool exportCardOpen READ exportCardOpen WRITE setExportCardOpen NOTIFY exportCardOpenChanged)
    Q_PROPERTY(std::optional<QUuid> exportCardJob READ exportCardJob WRITE setExportCardJob NOTIFY exportCardJobChanged)
    Q_PROPERTY(std::optional<QString> cutToast READ cutToast WRITE setCutToast NOTIFY cutToastChanged)
    Q_PROPERTY(std::optional<QUuid> finishedToast READ finishedToast WRITE setFinishedToast NOTIFY finishedToastChanged)
    Q_PROPERTY(bool addRecordingOpen READ addRecordingOpen WRITE setAddRecordingOpen NOTIFY addRecordingOpenChanged)
    Q_PROPERTY(double timelineZoom READ timelineZoom WRITE setTimelineZoom NOTIFY timelineZoomChanged)
    Q_PROPERTY(int scrollLanesToBottom READ scrollLanesToBottom WRITE setScrollLanesToBottom NOTIFY scrollLanesToBottomChanged)
    Q_PROPERTY(bool panelSheetOpen READ panelSheetOpen WRITE setPanelSheetOpen NOTIFY panelSheetOpenChanged)
    Q_PROPERTY(std::optional<double> devWidth READ devWidth WRITE setDevWidth NOTIFY devWidthChanged)
public:
    static constexpr int cutToastMilliseconds = 4000;

    explicit ProduceUI(QObject *parent = nullptr);

    std::optional<double> timelineHeight() const { return m_timelineHeight; }
    void setTimelineHeight(std::optional<double> height);
    std::optional<CalloutTool> stylePicker() const { return m_stylePicker; }
    void setStylePicker(std::optional<CalloutTool> picker);
    std::optional<PendingCallout> pending() const { return m_pending; }
    void setPending(std::optional<PendingCallout> pending);
    bool svgError() const { return m_svgError; }
    void setSvgError(bool error);
    bool exportCardOpen() const { return m_exportCardOpen; }
    void setExportCardOpen(bool open);
    std::optional<QUuid> exportCardJob() const { return m_exportCardJob; }
    void setExportCardJob(std::optional<QUuid> job);
    std::optional<QString> cutToast() const { return m_cutToast; }
    void setCutToast(std::optional<QString> text);
    std::optional<QUuid> finishedToast() const { return m_finishedToast; }
    void setFinishedToast(std::optional<QUuid> job);
    bool addRecordingOpen() const { return m_addRecordingOpen; }
    void setAddRecordingOpen(bool open);
    double timelineZoom() const { return m_timelineZoom; }
    void setTimelineZoom(double zoom);
    int scrollLanesToBottom() const { return m_scrollLanesToBottom; }
    void setScrollLanesToBottom(int counter);
    bool panelSheetOpen() const { return m_panelSheetOpen; }
    void setPanelSheetOpen(bool open);
    std::optional<double> devWidth() const { return m_devWidth; }
    void setDevWidth(std::optional<double> width);

    // "2.3 s cut from 01:15." for a cut of `seconds` that began at `at`; cleared 4 s later unless a
    // different text replaced it meanwhile.
    void showCutToast(double seconds, double at);
    static QString cutToastText(double seconds, double at);

    // How long a cut toast stays (tests shorten it).
    void setCutToastDuration(int milliseconds) { m_cutToastMs = milliseconds; }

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
    int m_cutToastMs = cutToastMilliseconds;
};

} // namespace corvelle
