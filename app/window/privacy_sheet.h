#pragma once

#include <QTextLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace corvelle {

class LibraryUIState;
class StyledButton;

// The privacy note as a sheet over its window: a dim backdrop over the whole host and a centred card
// 440 wide with the note's title, its paragraphs (the lead in bold, then the text) and "Done", which
// Return triggers too. The sheet keeps keyboard focus and swallows clicks while it shows; only "Done"
// closes it. Texts come from the core's privacy note.
class PrivacySheet : public QWidget {
    Q_OBJECT

public:
    static constexpr int cardWidth = 440;

    PrivacySheet(std::function<void()> done, QWidget *parent = nullptr);
    ~PrivacySheet() override;

    // Covers `host` with its sheet while `state.showPrivacy` holds; "Done" clears the flag. One sheet
    // per host, made on the first call and returned on later ones.
    static PrivacySheet *attach(QWidget *host, LibraryUIState &state);

    QRect cardRect() const;
    StyledButton &doneButton() const { return *m_done; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int cardHeight() const;

    std::function<void()> m_doneAction;
    StyledButton *m_done = nullptr;
    std::vector<std::unique_ptr<QTextLayout>> m_paragraphs;
    double m_titleHeight = 0;
    double m_paragraphsHeight = 0;
};

} // namespace corvelle
