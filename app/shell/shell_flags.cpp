#include "app/shell/shell_flags.h"

namespace corvelle {

namespace {

BoardTipPresenter &presenter()
{
    static BoardTipPresenter value;
    return value;
}

} // namespace

ShellFlags &ShellFlags::shared()
{
    static ShellFlags flags;
    return flags;
}

void ShellFlags::setDemoFoldedSidebar(bool folded)
{
    if (m_demoFoldedSidebar == folded)
        return;
    m_demoFoldedSidebar = folded;
    Q_EMIT demoFoldedSidebarChanged();
}

void ShellFlags::setBoardTipPinned(bool pinned)
{
    if (m_boardTipPinned == pinned)
        return;
    m_boardTipPinned = pinned;
    Q_EMIT boardTipPinnedChanged();
}

void setBoardTipPresenter(BoardTipPresenter value)
{
    presenter() = std::move(value);
}

void showBoardTip(const BoardTipRequest &tip, const QRect &anchorScreenRect)
{
    if (presenter())
        presenter()(tip, anchorScreenRect);
}

} // namespace corvelle
