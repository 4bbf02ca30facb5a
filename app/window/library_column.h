#pragma once

#include "app/window/nav_list.h"

#include <QColor>

namespace corvelle {

class AppState;

// The library panes' column (`LibrarySidebar`): "LIBRARY" with "All projects" and "All clips" (one of
// them always highlighted with `activeRow`), the three most recent projects, then "Presets" and
// "Settings" and the footnote, with a hairline along its trailing edge.
class LibrarySidebar : public NavList
{
    Q_OBJECT

public:
    LibrarySidebar(AppState &app, const QColor &activeRow, QWidget *parent = nullptr);

    // "projects" or "clips": the highlighted navigation entry.
    QString highlighted() const;

protected:
    void relayout() override;
    void paintEvent(QPaintEvent *event) override;

private:
    AppState &m_app;
    QColor m_activeRow;
    QRectF m_projectsHeader;
    QRectF m_divider;
    QRectF m_footnote;
};

} // namespace corvelle
