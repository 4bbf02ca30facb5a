#pragma once

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace corvelle {

class AppState;
class EditCardHost;
class EditorGrip;
class EditorShortcuts;
class PanelSheet;
class StyledButton;
class TimelineAssets;

enum class EditorSlot { preview, timeline, inspector };

// Where everything of the editor goes for an offered size: W is the forced width when one is set,
// M the tallest timeline (40 % of H, at least 220) and T the timeline's height (the chosen height or
// the default, at most M). Below 900 pt the editor is narrow (no inspector column, the "Edit panel"
// button instead); below 1100 pt the sidebar folds to its rail.
struct EditorGeometry {
    static constexpr double narrowBelow = 900;
    static constexpr double foldedBelow = 1100;
    static constexpr double sidebarWidth = 212;
    static constexpr double railWidth = 52;
    static constexpr double inspectorWidth = 300;
    static constexpr double spacing = 12;
    static constexpr double columnSpacing = 4;
    static constexpr double gripHeight = 8;
    static constexpr double minPreviewHeight = 200;
    static constexpr double minTimelineHeight = 216;

    double width = 0;
    double height = 0;
    double maxTimeline = 0;
    double timeline = 0;
    bool narrow = false;
    bool folded = false;
    QRectF sidebar;
    QRectF preview;
    QRectF grip; // the 8-pt band
    QRectF timelineRect;
    QRectF inspector; // empty when narrow

    static EditorGeometry compute(double offeredWidth, double offeredHeight, std::optional<double> devWidth,
                                  std::optional<double> timelineHeight, double defaultTimelineHeight);
    // The height a resize drag writes: the start height less the upward translation, within 216 and M.
    static double draggedHeight(double startHeight, double translation, double maxTimeline);
};

// The editor workspace shown for the editor pane while a project is open: its own sidebar (or the
// 52-pt rail), the preview with the "Edit panel" button of a narrow editor, the resize grip, the
// timeline and the 300-pt inspector column, or the inspector in the "Edit panel" sheet. Laid out by
// hand on every resize and on the editor UI state's signals. The three slots come from the factories
// their subsystems register; a slot without one shows a stand-in panel. Carries the edit card host
// and the editor's keyboard layer.
class EditorView : public QWidget
{
    Q_OBJECT

public:
    using SlotFactory = std::function<QWidget *(EditorView &editor, QWidget *parent)>;
    static void registerSlot(EditorSlot slot, SlotFactory factory);

    // The window's navigation views live above the views' floor, so the entry hands them in.
    struct Chrome {
        std::function<QWidget *(AppState &app, QWidget *parent)> sidebar;
        std::function<QWidget *(AppState &app, QWidget *parent)> foldedSidebar;
        std::function<void(QWidget *widget, const QString &name)> setNoteTarget;
    };
    static void registerChrome(Chrome chrome);
    static const Chrome &chrome();

    explicit EditorView(AppState &app, QWidget *parent = nullptr);
    ~EditorView() override;

    AppState &app() { return m_app; }
    TimelineAssets *timelineAssets() { return m_assets.get(); }

    // The default timeline height for the open project: the top of the audio lane plus 145.
    double defaultTimelineHeight() const;
    const EditorGeometry &geometry() const { return m_geometry; }

    QWidget *slotWidget(EditorSlot slot) const;
    QWidget *sidebar() const { return m_sidebar; }
    QWidget *foldedSidebar() const { return m_folded; }
    EditorGrip *grip() const { return m_grip; }
    StyledButton *editPanelButton() const { return m_editPanel; }
    PanelSheet *panelSheet() const { return m_sheet; }
    EditCardHost *cardHost() const { return m_cardHost; }
    EditorShortcuts *shortcuts() const { return m_shortcuts; }
    // How often the timeline assets were asked to load (tests).
    int assetLoadCount() const { return m_assetLoads; }

    // Lays everything out again now.
    void relayout();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void followDocument();
    void loadAssets();
    void placeCard();
    void ensureSheet();

    AppState &m_app;
    std::unique_ptr<TimelineAssets> m_assets;
    EditorGeometry m_geometry;
    std::optional<bool> m_lastNarrow;
    QWidget *m_sidebar = nullptr;
    QWidget *m_folded = nullptr;
    QWidget *m_preview = nullptr;
    QWidget *m_timeline = nullptr;
    QWidget *m_inspector = nullptr;
    EditorGrip *m_grip = nullptr;
    StyledButton *m_editPanel = nullptr;
    PanelSheet *m_sheet = nullptr;
    EditCardHost *m_cardHost = nullptr;
    EditorShortcuts *m_shortcuts = nullptr;
    QList<QUuid> m_clipIDs;
    QMetaObject::Connection m_projectConnection;
    QMetaObject::Connection m_selectionConnection;
    bool m_shownOnce = false;
    int m_assetLoads = 0;
};

// The timeline resize grip: a 36 x 3 capsule of white at 18 % centred in an 8-pt band, the widget
// 4 pt larger than the band on every side for its hit area; the up-down resize cursor over it. A drag
// (from 1 pt) sets the timeline height from the height at its start.
class EditorGrip : public QWidget
{
    Q_OBJECT

public:
    static constexpr int hitMargin = 4;

    EditorGrip(EditorView &editor, QWidget *parent);
    bool dragging() const { return m_startHeight.has_value(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    EditorView &m_editor;
    std::optional<QPointF> m_press;
    std::optional<double> m_startHeight;
};

} // namespace corvelle
