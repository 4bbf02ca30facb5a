#pragma once

#include <QTimer>
#include <QWidget>

namespace corvelle {

class AppLifecycle;
class AppState;
class MainView;

} // namespace corvelle

class QMenuBar;

namespace corvelle {

// The "main" window: titled "Wendlow", 1680 x 1020 by default, content at least 1000 x 780, on the
// window background. Closing it hides it while a tray icon can bring it back; without one it asks the
// quit decision, and stays when that refuses. With keepFrame() its place is kept in the settings
// ("window.main") across launches.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    static inline const QString frameKey = QStringLiteral("window.main");

    MainWindow(AppState &app, AppLifecycle *lifecycle, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Restores the saved place (on a screen that exists) and saves it after each move or resize, when
    // hidden and when the window goes away. The window-shot harness leaves it off.
    void keepFrame();

    MainView *mainView() const { return m_view; }
    QMenuBar *menuBar() const { return m_menuBar; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void saveFrame();

    bool m_keepsFrame = false;
    // A drag moves the window many times a second: the settings file is written once it rests.
    QTimer m_frameTimer;
    AppLifecycle *m_lifecycle;
    QMenuBar *m_menuBar;
    MainView *m_view;
};

} // namespace corvelle
