#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace corvelle {

// What a board tip shows: a title, optionally the shortcut's key caps and a short hint.
struct BoardTipContent {
    QString title;
    QStringList keys;
    std::optional<QString> hint;
};

// The card of a tip, with 14 px of clear margin around it for its shadow: the title (12 semibold)
// and caps in one row, the hint (11, wrapping at 220) below, on a #2A2A33 rounded rect.
class BoardTipCard : public QWidget {
    Q_OBJECT

public:
    static constexpr double margin = 14;
    static constexpr double radius = 7;
    static constexpr double hintWidth = 220;

    explicit BoardTipCard(BoardTipContent content, QWidget *parent = nullptr);

    const BoardTipContent &content() const { return m_content; }
    // The card itself, inside the margin.
    QRect cardRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BoardTipContent m_content;
};

// A screen the tip may land on: its whole frame and the part free of panels and docks.
struct BoardTipScreen {
    QRect frame;
    QRect available;
};

// Where a panel of `size` goes for an anchor (all y-down, global): its top 8 above the anchor's
// bottom, centred; held 4 inside the left and right of the available area (the right wins when it
// is too wide); above the anchor (bottom 8 below its top) when it would pass the available bottom.
// The screen is the first one the anchor touches, else `fallback`; with neither the proposed
// position stays.
QPoint boardTipPosition(const QRect &anchor, const QSize &size, const QList<BoardTipScreen> &screens,
    const std::optional<BoardTipScreen> &fallback);

// Shows the one tip of the application next to `anchorScreenRect` (global, y-down), hiding any
// earlier one. The panel never takes focus or clicks.
void showBoardTip(const BoardTipContent &content, const QRect &anchorScreenRect);
// Takes the tip off the screen, unless pinned.
void hideBoardTip();
// The panel on screen, or null.
QWidget *boardTipPanel();
// Set by the state harness when it shows a tip for a picture; never reset.
extern bool boardTipPinned;

// Gives a control a tip: shown once the pointer has rested on it for 0.5 s, hidden when the pointer
// leaves or the control hides or goes away. Owned by the control.
class BoardTipModifier : public QObject {
    Q_OBJECT

public:
    static constexpr int delayMs = 500;

    static BoardTipModifier *attach(QWidget *control, BoardTipContent content);

    const BoardTipContent &content() const { return m_content; }
    void setContent(BoardTipContent content) { m_content = std::move(content); }
    bool pending() const { return m_pending.isActive(); }

    ~BoardTipModifier() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    BoardTipModifier(QWidget *control, BoardTipContent content);
    void fire();

    QPointer<QWidget> m_control;
    BoardTipContent m_content;
    QTimer m_pending;
};

} // namespace corvelle
