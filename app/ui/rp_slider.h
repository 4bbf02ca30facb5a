#pragma once

#include "app/ui/binding.h"

#include <QWidget>

#include <functional>

namespace corvelle {

class RowSlider;

// The value text of a whole-number panel slider: the value's whole part (toward zero) and `suffix`
// directly after it. Percent labels are fed fraction × 100, whose binary product often lands a hair
// under the whole number (0.29 × 100 = 28.999…), so the value is nudged by 1e-9 away from zero before
// truncating. A value that is not finite or too large for a 64-bit whole number reads "—".
QString formatWhole(double value, const QString &suffix);
// "%.0f" (rounds), the default slider format.
QString formatRounded(double value);

// The panel slider: a header of the title (12-px medium, textSecondary) and, at the right, the
// formatted stored value (12-px monospaced, textPrimary); 10 below it a 12-px strip: a 4-px
// Palette::track bed, the accent fill to the value and a 12-px white knob centred on the fill's end.
// Pressing writes the value under the pointer (t = x ÷ width) and every move writes again; the release
// calls onCommit once. The header shows the stored value even outside the range; the knob then sits at
// the nearer end.
class RPSlider : public QWidget {
    Q_OBJECT

public:
    static constexpr double spacing = 10;
    static constexpr double stripHeight = 12;

    RPSlider(const QString &title, double lower, double upper, std::function<QString(double)> format = {},
        QWidget *parent = nullptr);

    void setBinding(Binding<double> binding);
    void setOnCommit(std::function<void()> onCommit) { m_onCommit = std::move(onCommit); }
    // Re-reads the bound value. A refresh while the pointer is down moves the knob but keeps the drag.
    void refresh();

    double storedValue() const { return m_stored; }
    QString valueText() const;
    RowSlider *strip() const { return m_strip; }
    bool isDragging() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double headerHeight() const;

    QString m_title;
    std::function<QString(double)> m_format;
    std::function<void()> m_onCommit;
    Binding<double> m_binding;
    RowSlider *m_strip;
    double m_stored = 0;
    bool m_refreshing = false;
};

} // namespace corvelle
