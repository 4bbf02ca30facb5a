/*
 * Holds the single flags object, created on first use, and signals only when the value really
 * changes.
 */
#include "app/shell/shell_flags.h"

namespace corvelle {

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

} // namespace corvelle
