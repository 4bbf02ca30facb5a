#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

namespace corvelle {

// Process-wide developer values that only the state harness sets and the main window's views read:
// the folded sidebar whatever the width, and the pinned board tip. Both are false at launch and are
// never cleared once set. GUI thread only.
class ShellFlags : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool demoFoldedSidebar READ demoFoldedSidebar WRITE setDemoFoldedSidebar NOTIFY
            demoFoldedSidebarChanged)
    Q_PROPERTY(bool boardTipPinned READ boardTipPinned WRITE setBoardTipPinned NOTIFY boardTipPinnedChanged)

public:
    static ShellFlags &shared();

    // While true the main window shows the folded sidebar, whatever its width.
    bool demoFoldedSidebar() const { return m_demoFoldedSidebar; }
    void setDemoFoldedSidebar(bool folded);

    // While true the floating board tip stays when the pointer leaves its anchor and ignores hide
    // requests; a new tip still replaces it.
    bool boardTipPinned() const { return m_boardTipPinned; }
    void setBoardTipPinned(bool pinned);

Q_SIGNALS:
    void demoFoldedSidebarChanged();
    void boardTipPinnedChanged();

private:
    bool m_demoFoldedSidebar = false;
    bool m_boardTipPinned = false;
};

// What a board tip shows: a title, key-cap glyphs in order, and a hint.
struct BoardTipRequest {
    QString title;
    QStringList keys;
    QString hint;
};

// The board tips register how a tip is shown; the harness calls showBoardTip with an anchor in
// global (y-down) screen coordinates. Without a registered presenter nothing is shown.
using BoardTipPresenter = std::function<void(const BoardTipRequest &tip, const QRect &anchorScreenRect)>;
void setBoardTipPresenter(BoardTipPresenter presenter);
void showBoardTip(const BoardTipRequest &tip, const QRect &anchorScreenRect);

} // namespace corvelle
