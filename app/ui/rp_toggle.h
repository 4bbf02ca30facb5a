#pragma once

#include "app/ui/binding.h"

#include <QWidget>

#include <optional>

namespace corvelle {

class AccentSwitch;

// A panel switch row, top-aligned: the title (12-px medium, textBright) and under it, 1 apart, an
// optional subtitle (11-px, textFaint) that wraps; at least 8 of space; the AccentSwitch at the top
// right. Flipping the switch writes the binding.
class RPToggle : public QWidget {
    Q_OBJECT

public:
    RPToggle(const QString &title, std::optional<QString> subtitle = std::nullopt, QWidget *parent = nullptr);

    void setBinding(Binding<bool> binding);
    void refresh();
    AccentSwitch *toggle() const { return m_switch; }
    QString title() const { return m_title; }
    std::optional<QString> subtitle() const { return m_subtitle; }
    // For subtitles derived from the project (counts, status lines).
    void setSubtitle(const std::optional<QString> &subtitle);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double textWidth(int width) const;
    QRectF subtitleRect(int width) const;

    QString m_title;
    std::optional<QString> m_subtitle;
    Binding<bool> m_binding;
    AccentSwitch *m_switch;
    bool m_refreshing = false;
};

} // namespace corvelle
