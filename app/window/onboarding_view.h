#pragma once

#include "app/state/onboarding_stage.h"
#include "app/ui/sheet_overlay.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QTimer;

namespace corvelle {

class AppMark;

class AppState;
class StyledButton;

// One row of the permissions page.
namespace Permissions {
struct Row {
    PermissionKind kind;
    bool required;
    QString icon;
    QString detail;
};
const QList<Row> &rows();
QString title(PermissionKind kind);
} // namespace Permissions

// The first-run sheet's content: the welcome, permissions or screen-off page of its stage, each at
// its own fixed size. While shown it refreshes the permission centre every 1.5 s and follows what
// it finds (screen-off back to permissions once screen capture is granted, permissions to screen-off
// once it is denied); the timer exists only while the view is on screen.
class OnboardingView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(OnboardingStage stage READ stage WRITE setStage NOTIFY stageChanged)

public:
    static constexpr int tickMs = 1500;

    OnboardingView(PermissionCenter &perms, std::function<void()> onFinish, QWidget *parent = nullptr);

    OnboardingStage stage() const { return m_stage; }
    void setStage(OnboardingStage stage);
    static QSize pageSize(OnboardingStage stage);

    // The timer step and the page actions, as the buttons run them.
    // Reads the permissions in the background; the stage follows when the answer comes.
    void tick();
    void getStarted();
    void openSystemSettings();
    // Return: the current page's default button, when it is enabled.
    void activateDefault();

    bool tickRunning() const { return m_timer != nullptr; }
    StyledButton *getStartedButton() const { return m_getStarted; }
    StyledButton *continueButton() const { return m_continue; }
    StyledButton *skipButton() const { return m_skip; }
    StyledButton *quitAndReopenButton() const { return m_quitAndReopen; }
    StyledButton *openSettingsButton() const { return m_openSettings; }
    StyledButton *rowButton(PermissionKind kind) const { return m_rowButtons.value(kind); }
    // Whether the row shows the "Allowed" capsule in place of its button.
    bool rowAllowed(PermissionKind kind) const;

    QSize sizeHint() const override { return pageSize(m_stage); }

Q_SIGNALS:
    void stageChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    PermissionStatus statusOf(PermissionKind kind) const;
    void refresh();
    // screenOff while screen capture is denied on the permissions page, back once it is granted.
    void checkStage();
    bool m_tickReading = false;
    void layoutButtons();
    double permissionRowsTop() const;
    double permissionRowHeight() const;
    void paintWelcome(QPainter &painter);
    void paintPermissions(QPainter &painter);
    void paintScreenOff(QPainter &painter);

    PermissionCenter &m_perms;
    std::function<void()> m_onFinish;
    OnboardingStage m_stage = OnboardingStage::welcome;
    QPointer<QTimer> m_timer;
    StyledButton *m_getStarted;
    StyledButton *m_continue;
    StyledButton *m_skip;
    StyledButton *m_quitAndReopen;
    StyledButton *m_openSettings;
    QMap<PermissionKind, StyledButton *> m_rowButtons;
    AppMark *m_mark;
};

// The sheet as the main window's layer: shown while the central state's showPermissions holds, its
// stage bound to the central state's onboardingStage. `onFinish` is the main window's finishing
// action; without one the sheet marks the welcome seen and clears showPermissions itself.
class OnboardingOverlay : public SheetOverlay {
    Q_OBJECT

public:
    OnboardingOverlay(AppState &app, std::function<void()> onFinish, QWidget *parent);

    OnboardingView *view() const { return m_view; }

private:
    void follow();

    AppState &m_app;
    OnboardingView *m_view;
};

} // namespace corvelle
