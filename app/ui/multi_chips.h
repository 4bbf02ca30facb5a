#pragma once

#include "app/ui/key_items.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace corvelle {

// A row of toggle chips for choosing any number of a short list of options. The caller owns the
// choice: a click calls `toggle` and nothing else; call refresh() when the caller's answers change.
// Options are indices 0 … count - 1. Tab reaches the row as one stop, on its first lit chip; the arrow
// keys move the keyboard's ring along the chips and Space or Return presses the one it is on.
class MultiChips : public QWidget
{
    Q_OBJECT

public:
    static constexpr double chipHeight = 24;
    static constexpr double spacing = 6;
    static constexpr double padding = 9;

    struct Options {
        int count = 0;
        std::function<bool(int)> isOn;
        std::function<void(int)> toggle;
        std::function<QString(int)> label;
    };

    explicit MultiChips(Options options, QWidget *parent = nullptr);

    void refresh();
    // The chip rects in widget coordinates, one per option.
    QList<QRectF> chipRects() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Shown {
        QList<bool> on;
        QStringList labels;
        bool operator==(const Shown &) const = default;
    };
    Shown shown() const;
    int chipAt(const QPointF &point) const;

    Options m_options;
    // What the last paint drew, so a refresh that changes nothing repaints nothing.
    std::optional<Shown> m_shown;
    int m_pressed = -1;
    KeyItems m_keys;
};

} // namespace corvelle
