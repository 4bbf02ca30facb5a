#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace corvelle {

class StyledButton;

// A side sheet over its parent: 45 % black over everything and a 340-pt panel floating 8 pt inside
// the trailing, top and bottom edges, with "Done" at its top and the caller's content below. Only the
// backdrop and "Done" close it, by writing false through `setOpen`; whether it shows is the placing
// view's choice.
class PanelSheet : public QWidget
{
    Q_OBJECT

public:
    static constexpr int panelWidth = 340;

    PanelSheet(std::function<void(bool)> setOpen, QWidget *content, QWidget *parent = nullptr);

    QRect panelRect() const;
    QWidget *content() const { return m_content; }
    StyledButton *doneButton() const { return m_done; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void place();

    std::function<void(bool)> m_setOpen;
    QPointer<QWidget> m_content;
    StyledButton *m_done;
    bool m_backdropPressed = false;
};

} // namespace corvelle
