#pragma once

#include <QWidget>

#include <functional>

namespace corvelle {

class InfoCard;
class LibraryUIState;
class StyledButton;

// The confirmations over the whole window that hold a quit back: 45 % black and a 380-pt warning card.
// While LibraryUIState.confirmQuit holds (quitting during an export): "Leave without exporting?", with
// "Keep exporting" and "Quit". While LibraryUIState.unsavedQuit holds (the project's last write
// failed): "Your latest changes couldn't be saved." with the reason, "Keep editing" and "Quit anyway".
// Hidden and transparent to input otherwise. A click on the backdrop keeps the application; the quit
// button clears its flag and runs its confirmed quit.
class QuitDuringExportCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int cardWidth = 380;

    QuitDuringExportCard(LibraryUIState &ui, std::function<void()> confirmQuit, QWidget *parent = nullptr);

    // The unsaved-changes card's "Quit anyway".
    void setConfirmUnsavedQuit(std::function<void()> confirm) { m_confirmUnsavedQuit = std::move(confirm); }

    QRect cardRect() const;
    InfoCard *exportCard() const { return m_exportCard.card; }
    InfoCard *unsavedCard() const { return m_unsavedCard.card; }
    StyledButton *keepButton() const { return m_exportCard.keep; }
    StyledButton *quitButton() const { return m_exportCard.quit; }
    StyledButton *keepEditingButton() const { return m_unsavedCard.keep; }
    StyledButton *quitAnywayButton() const { return m_unsavedCard.quit; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    struct Card {
        InfoCard *card = nullptr;
        StyledButton *keep = nullptr;
        StyledButton *quit = nullptr;
    };
    Card makeCard(const QString &title, const QString &message, const QString &keep, const QString &quit);
    InfoCard *shownCard() const;
    void keep();
    void refresh();
    void place();

    LibraryUIState &m_ui;
    std::function<void()> m_confirmQuit;
    std::function<void()> m_confirmUnsavedQuit;
    Card m_exportCard;
    Card m_unsavedCard;
};

} // namespace corvelle
