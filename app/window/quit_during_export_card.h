#pragma once

#include <QWidget>

#include <functional>

namespace corvelle {

class InfoCard;
class LibraryUIState;
class StyledButton;

// The confirmation over the whole window while the user quits during an export: 45 % black and a
// 380-pt warning card, "Leave without exporting?", with "Keep exporting" and "Quit". Shown while
// LibraryUIState.confirmQuit holds, hidden and transparent to input otherwise. A click on the backdrop
// is "Keep exporting"; "Quit" clears the flag and runs the confirmed quit.
class QuitDuringExportCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int cardWidth = 380;

    QuitDuringExportCard(LibraryUIState &ui, std::function<void()> confirmQuit, QWidget *parent = nullptr);

    QRect cardRect() const;
    StyledButton *keepButton() const { return m_keep; }
    StyledButton *quitButton() const { return m_quit; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void refresh();
    void place();

    LibraryUIState &m_ui;
    std::function<void()> m_confirmQuit;
    InfoCard *m_card;
    StyledButton *m_keep;
    StyledButton *m_quit;
};

} // namespace corvelle
