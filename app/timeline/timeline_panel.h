#pragma once

#include "app/state/timeline_tool.h"
#include "app/timeline/add_recording_picker.h"
#include "app/ui/popover.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace corvelle {

class AppState;
class StylePicker;
class StyledButton;
class TimelineAssets;
class TimelineLanes;
class TimelineScrollBar;
class TimecodeField;
class TLZoomSlider;

// The timeline under the editor's preview: a header (play, timecode, tool hint, zoom, undo, redo),
// the tool column and the lanes area with its two scroll bars. Computes the time scale on every
// layout pass, follows the playhead while playing and takes clips dropped from the library.
class TimelinePanel : public QWidget {
    Q_OBJECT

public:
    TimelinePanel(AppState &app, TimelineAssets *assets, QWidget *parent = nullptr);
    ~TimelinePanel() override;

    TimelineLanes *lanes() const { return m_lanes; }
    TimecodeField *timecodeField() const { return m_timecode; }
    TimelineScrollBar *horizontalBar() const { return m_hBar; }
    TimelineScrollBar *verticalBar() const { return m_vBar; }
    QWidget *toolColumn() const { return m_toolColumn; }
    Popover *stylePopover() const { return m_popover; }
    AddRecordingPicker *addRecordingPicker() const { return m_picker; }
    StyledButton *undoButton() const { return m_undo; }
    StyledButton *redoButton() const { return m_redo; }
    Popover *addRecordingPopover() const { return m_addPopover; }
    // The header's tool-hint text, empty for the select tool.
    QString toolHintText() const;
    // Follows the playhead: scrolls only while playing and only when it left the view.
    static std::optional<double> followScroll(double x, double scrollX, double viewportWidth, double contentWidth);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();
    void refreshHeader();
    void refreshStylePopover();
    void refreshPicker();
    void followPlayhead();

    AppState &m_app;
    QPointer<TimelineAssets> m_assets;
    StyledButton *m_play = nullptr;
    TimecodeField *m_timecode = nullptr;
    QLabel *m_duration = nullptr;
    QWidget *m_hint = nullptr;
    StyledButton *m_zoomOut = nullptr;
    StyledButton *m_zoomIn = nullptr;
    TLZoomSlider *m_slider = nullptr;
    StyledButton *m_undo = nullptr;
    StyledButton *m_redo = nullptr;
    QWidget *m_toolColumn = nullptr;
    QList<QWidget *> m_toolButtons;
    TimelineLanes *m_lanes = nullptr;
    TimelineScrollBar *m_hBar = nullptr;
    TimelineScrollBar *m_vBar = nullptr;
    QPointer<Popover> m_popover;
    StylePicker *m_stylePicker = nullptr;
    QPointer<AddRecordingPicker> m_picker;
    QPointer<Popover> m_addPopover;
    QList<QMetaObject::Connection> m_docConnections;
};

} // namespace corvelle
