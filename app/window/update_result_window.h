#pragma once

#include "app/state/update_controller.h"

#include <QUrl>
#include <QWidget>

#include <functional>

namespace corvelle {

class UpdateWindowButton;

// The small dark window that tells the outcome of "Check for Updates…": an available version with a
// button that opens its web page, "up to date", or why the check failed. It downloads and runs nothing.
class UpdateResultWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int windowWidth = 420;
    static constexpr int windowHeight = 164;

    explicit UpdateResultWindow(std::function<void(const QUrl &)> openURL = {}, QWidget *parent = nullptr);

    // Shows one result in the application's one result window, made on first use.
    static void present(const UpdateCheckResult &result);
    static UpdateResultWindow *current();

    void showResult(const UpdateCheckResult &result);
    QString title() const { return m_title; }
    QString message() const { return m_message; }
    // The page the primary button opens; empty when there is no update.
    QUrl pageURL() const { return m_pageURL; }
    // Presses the page button, as a click would.
    void openPage();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void layoutButtons();

    std::function<void(const QUrl &)> m_openURL;
    QString m_title;
    QString m_message;
    QUrl m_pageURL;
    UpdateWindowButton *m_primary = nullptr;
    UpdateWindowButton *m_secondary = nullptr;
};

} // namespace corvelle
