#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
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

// Where the selected timeline block is: the widget that reported it and the block's rect in that
// widget's coordinates. The reader maps the rect into its own coordinates (QWidget::mapTo).
struct CardAnchor {
    QPointer<QObject> widget;
    QRectF rect;
    bool operator==(const CardAnchor &other) const { return widget == other.widget && rect == other.rect; }
};

// The anchor of the edit card, reported upwards by markers laid over the selected timeline block. Of
// the markers reporting a rect now, the first in view order (a depth-first walk of the object tree)
// wins; the value is recomputed on every report. A marker that reports none, or is destroyed,
// withdraws. `changed` fires only when the value really changes.
class CardAnchorKey : public QObject
{
    Q_OBJECT

public:
    explicit CardAnchorKey(QObject *parent = nullptr);

    // `rect` is in `marker`'s coordinates; `marker` must be a widget for the reader to map it.
    void report(QObject *marker, const std::optional<QRectF> &rect);
    void withdraw(QObject *marker) { report(marker, std::nullopt); }
    const std::optional<CardAnchor> &value() const { return m_value; }

    // Whether `a` comes before `b` in a depth-first walk of their object tree (an ancestor comes
    // before its descendants; objects of different trees keep a stable but arbitrary order).
    static bool beforeInViewOrder(const QObject *a, const QObject *b);

Q_SIGNALS:
    void changed();

private:
    struct Report {
        const QObject *key; // for finding it while it is destroyed, when the pointer may read null
        QPointer<QObject> marker;
        QRectF rect;
    };
    void recompute();

    QList<Report> m_reports;
    std::optional<CardAnchor> m_value;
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
    // Why the last upload failed when the file itself was not at fault (the SVG checker could not run),
    // as a sentence; empty when the file was refused.
    const QString &svgErrorReason() const { return m_svgErrorReason; }
    bool exportCardOpen() const { return m_exportCardOpen; }
    std::optional<QUuid> exportCardJob() const { return m_exportCardJob; }
    std::optional<QString> cutToast() const { return m_cutToast; }
    std::optional<QUuid> finishedToast() const { return m_finishedToast; }
    bool addRecordingOpen() const { return m_addRecordingOpen; }
    double timelineZoom() const { return m_timelineZoom; }
    int scrollLanesToBottom() const { return m_scrollLanesToBottom; }
    bool panelSheetOpen() const { return m_panelSheetOpen; }
    std::optional<double> devWidth() const { return m_devWidth; }
    CardAnchorKey &cardAnchor() { return m_cardAnchor; }

    void setTimelineHeight(std::optional<double> value);
    void setStylePicker(std::optional<CalloutTool> value);
    void setPending(const std::optional<PendingCallout> &value);
    void setSvgError(bool value);
    void setSvgErrorReason(const QString &value);
    void setExportCardOpen(bool value);
    void setExportCardJob(const std::optional<QUuid> &value);
    void setCutToast(const std::optional<QString> &value);
    void setFinishedToast(const std::optional<QUuid> &value);
    void setAddRecordingOpen(bool value);
    void setTimelineZoom(double value);
    void setScrollLanesToBottom(int value);
    // Rename requests of the scripted demonstration: the recording chip, or the overlay lane label, with
    // this id opens its rename field when it is on screen or as soon as it comes on screen, and clears it.
    std::optional<QUuid> pendingRename() const { return m_pendingRename; }
    std::optional<QUuid> pendingLaneRename() const { return m_pendingLaneRename; }
    void setPendingRename(const std::optional<QUuid> &value);
    void setPendingLaneRename(const std::optional<QUuid> &value);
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
    void svgErrorReasonChanged();
    void exportCardOpenChanged();
    void exportCardJobChanged();
    void cutToastChanged();
    void finishedToastChanged();
    void addRecordingOpenChanged();
    void timelineZoomChanged();
    void scrollLanesToBottomChanged();
    void pendingRenameChanged();
    void pendingLaneRenameChanged();
    void panelSheetOpenChanged();
    void devWidthChanged();

private:
    std::optional<double> m_timelineHeight;
    std::optional<CalloutTool> m_stylePicker;
    std::optional<PendingCallout> m_pending;
    bool m_svgError = false;
    QString m_svgErrorReason;
    bool m_exportCardOpen = false;
    std::optional<QUuid> m_exportCardJob;
    std::optional<QString> m_cutToast;
    std::optional<QUuid> m_finishedToast;
    bool m_addRecordingOpen = false;
    double m_timelineZoom = 0;
    int m_scrollLanesToBottom = 0;
    std::optional<QUuid> m_pendingRename;
    std::optional<QUuid> m_pendingLaneRename;
    bool m_panelSheetOpen = false;
    std::optional<double> m_devWidth;
    CardAnchorKey m_cardAnchor;
};

} // namespace corvelle
