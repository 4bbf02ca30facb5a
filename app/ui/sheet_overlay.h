#pragma once

#include <QWidget>

#include <functional>

namespace corvelle {

// An in-window sheet: covers its parent (following its size), dims it with 45 % black, centres one
// content widget and keeps keyboard focus while shown. Nothing behind it gets a click; there is no
// dismiss gesture (no Escape, no backdrop click): the content's own buttons close it. Return runs the
// default action, wherever the focus is inside the sheet; Tab goes round the sheet's controls only.
class SheetOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr double dimOpacity = 0.45;

    explicit SheetOverlay(QWidget *parent);

    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    // Run by Return and Enter; it decides itself whether the default button is enabled.
    void setDefaultAction(std::function<void()> action) { m_defaultAction = std::move(action); }
    // Ties the sheet's visibility to a state flag: it shows only while `shown` holds, whoever asks,
    // so a host that shows its layers does not open the sheet.
    void setShownWhile(std::function<bool()> shown) { m_shownWhile = std::move(shown); }
    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void place();

    QWidget *m_content = nullptr;
    std::function<void()> m_defaultAction;
    std::function<bool()> m_shownWhile;
};

} // namespace corvelle
