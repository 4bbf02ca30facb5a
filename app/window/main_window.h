#pragma once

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
// quit decision, and stays when that refuses.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    MainWindow(AppState &app, AppLifecycle *lifecycle, QWidget *parent = nullptr);

    MainView *mainView() const { return m_view; }
    QMenuBar *menuBar() const { return m_menuBar; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    AppLifecycle *m_lifecycle;
    QMenuBar *m_menuBar;
    MainView *m_view;
};

} // namespace corvelle
