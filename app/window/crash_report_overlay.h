#pragma once

#include <QTextLayout>
#include <QWidget>

namespace corvelle {

class AppState;
class StyledButton;

// The consent card over the whole main window while a crash report is offered: 45 % black over the
// content and a centred 420-wide card with "Don’t send" and "Send report" and the "Always send, don’t
// ask again" box. Transparent to input and invisible while no card is open.
class CrashReportOverlay : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool always READ always WRITE setAlways NOTIFY alwaysChanged)

public:
    explicit CrashReportOverlay(AppState &app, QWidget *parent = nullptr);

    bool always() const { return m_always; }
    void setAlways(bool always);
    QRect cardRect() const;
    QRect checkBoxRect() const;

Q_SIGNALS:
    void alwaysChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void layoutCard();

    AppState &m_app;
    bool m_always = false;
    StyledButton *m_dontSend = nullptr;
    StyledButton *m_send = nullptr;
    QTextLayout m_body;
    int m_bodyHeight = 0;
    int m_cardHeight = 0;
};

} // namespace corvelle
