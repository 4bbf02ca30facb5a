#pragma once

#include "app/window/nav_list.h"

namespace corvelle {

class AppState;

// The editor's 52-pt navigation rail of a narrow window: the most recent project, the two libraries,
// and the presets and settings windows, each an icon with a tool tip.
class FoldedSidebar : public NavList
{
    Q_OBJECT

public:
    static constexpr int railWidth = 52;

    explicit FoldedSidebar(AppState &app, QWidget *parent = nullptr);

    QSize sizeHint() const override { return { railWidth, 400 }; }

protected:
    void relayout() override;
    void paintEvent(QPaintEvent *event) override;

private:
    AppState &m_app;
    QRectF m_divider;
};

} // namespace corvelle
