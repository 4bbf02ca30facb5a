#pragma once

#include "app/recording/recording_controller.h"
#include "app/state/permission_center.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QScrollArea;

namespace corvelle {

class AppState;
class CameraCard;
class DisplayPickerGrid;
class RecDropdown;
class RecToggleRow;
class RegionOptions;
class SetupText;
class SpeakerNotesEditor;
class StyledButton;
class WindowFitRow;
class WindowPickerGrid;

// The start button is disabled unless the controller is idle, screen capture is allowed and, in
// window mode, a window is chosen.
bool startDisabled(RecordingController::State state, bool screenGranted, SourceMode mode, std::optional<std::uint32_t> windowID);

// One tile of the source switcher: the symbol over the mode's name.
class SourceTile : public QAbstractButton {
public:
    SourceTile(SourceMode mode, QWidget *parent = nullptr);
    SourceMode mode() const { return m_mode; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return { 140, 76 }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SourceMode m_mode;
    bool m_selected = false;
};

// The camera or microphone row: the device dropdown, or, while that permission is denied, the
// blocked message with "Allow in Settings".
class DeviceRow : public QWidget {
    Q_OBJECT

public:
    DeviceRow(PermissionKind kind, RecordingController &rec, PermissionCenter &permissions, QWidget *parent = nullptr);
    bool blocked() const;
    RecDropdown *dropdown() const { return m_dropdown; }
    StyledButton *allowButton() const { return m_allow; }
    void refresh();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<DeviceOption> devices() const;
    std::optional<QString> selection() const;

    PermissionKind m_kind;
    RecordingController &m_rec;
    PermissionCenter &m_permissions;
    RecDropdown *m_dropdown;
    StyledButton *m_allow;
};

// The "New recording" panel: the source choice with its options, the devices, the three recording
// options, the speaker notes, and the footer with the error box and the start button, which stays
// in place while the content above it scrolls. Exactly 500 wide.
class RecordSetupPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 500;

    RecordSetupPanel(AppState &app, QWidget *parent = nullptr);

    SourceTile *tile(SourceMode mode) const;
    DisplayPickerGrid *displayPicker() const { return m_displays; }
    WindowPickerGrid *windowPicker() const { return m_windows; }
    WindowFitRow *fitRow() const { return m_fitRow; }
    RegionOptions *regionOptions() const { return m_region; }
    DeviceRow *cameraRow() const { return m_cameraRow; }
    DeviceRow *microphoneRow() const { return m_micRow; }
    RecToggleRow *systemAudioRow() const { return m_systemRow; }
    RecToggleRow *countdownRow() const { return m_countdownRow; }
    RecToggleRow *notesRow() const { return m_notesRow; }
    SpeakerNotesEditor *notesEditor() const { return m_notes; }
    StyledButton *startButton() const { return m_start; }
    StyledButton *allowScreenButton() const { return m_allowScreen; }
    QWidget *footer() const { return m_footer; }
    QWidget *errorBox() const;
    QScrollArea *scrollArea() const { return m_scroll; }
    bool showsError() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshSource();
    void refreshStart();
    void refreshOptions();
    void askForScreenRecording();

    AppState &m_app;
    RecordingController &m_rec;
    QList<SourceTile *> m_tiles;
    DisplayPickerGrid *m_displays;
    WindowPickerGrid *m_windows;
    WindowFitRow *m_fitRow;
    RegionOptions *m_region;
    DeviceRow *m_cameraRow;
    DeviceRow *m_micRow;
    RecToggleRow *m_systemRow;
    RecToggleRow *m_countdownRow;
    RecToggleRow *m_notesRow;
    SpeakerNotesEditor *m_notes;
    QScrollArea *m_scroll;
    QWidget *m_footer;
    SetupText *m_error;
    StyledButton *m_allowScreen;
    StyledButton *m_start;
};

// The record pane: the camera card on the left, the panel on the right. While the pane is the
// record pane (also while a take hides the window, until the window closes) the controller's
// setupVisible is true, the camera runs for the preview and the permissions are read every 2 s.
class RecordSetupView : public QWidget {
    Q_OBJECT

public:
    static constexpr int permissionRefreshMs = 2000;
    static inline const QString regionPickedOnceKey = QStringLiteral("rec.regionPickedOnce");

    RecordSetupView(AppState &app, QWidget *parent = nullptr);
    ~RecordSetupView() override;

    CameraCard *cameraCard() const { return m_card; }
    RecordSetupPanel *panel() const { return m_panel; }
    bool permissionTimerRunning() const { return m_timer.isActive(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followPane();
    void setVisibleForSetup(bool visible);
    void sourceModeChanged();

    AppState &m_app;
    RecordingController &m_rec;
    CameraCard *m_card;
    RecordSetupPanel *m_panel;
    QTimer m_timer;
    QPointer<QWidget> m_window;
    bool m_windowClosed = false;
    bool m_refreshedOnce = false;
};

} // namespace corvelle
