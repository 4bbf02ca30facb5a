#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace corvelle {

// The measures of a RowSlider, so that the panel slider is the same widget with another look.
struct SliderLook {
    double height = 16; // of the whole strip
    double bed = 4; // track thickness
    double knob = 14;
    QColor bedColor; // invalid: white at 14 %
    // The value runs from half a knob in at either end, so the knob is whole at both ends and its
    // centre sits on the fill's end; an inset bed starts and ends there too (the panel slider), else
    // the bed spans the whole strip.
    bool insetBed = false;
    bool knobOutline = true;
};

// The small accent-tinted slider of a SliderRow. Pressing on it moves the knob there and starts an
// edit; the value follows the pointer while dragging; releasing ends the edit and emits
// editingFinished once. Arrow keys move by a hundredth of the range, each press a whole edit.
class RowSlider : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)

public:
    RowSlider(double minimum, double maximum, QWidget *parent = nullptr);
    RowSlider(double minimum, double maximum, const SliderLook &look, QWidget *parent = nullptr);

    double value() const { return m_value; }
    // Clamped to the range; not-a-number is ignored.
    void setValue(double value);
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    bool isEditing() const { return m_editing; }
    // Where the knob is drawn: inside the strip at both ends, centred on the fill's end.
    QRectF knobRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void valueChanged(double value);
    void editingFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    double valueAt(double x) const;
    QRectF trackRect() const;

    SliderLook m_look;
    double m_minimum;
    double m_maximum;
    double m_value;
    bool m_editing = false;
};

// A labelled slider: the title and the formatted value on one row, the slider 6 px under it. The slider
// calls `onCommit` once when the user finishes a drag, never while dragging or when it begins.
class SliderRow : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)

public:
    SliderRow(const QString &title, double value, double minimum, double maximum,
        std::function<QString(double)> format, std::function<void()> onCommit, QWidget *parent = nullptr);

    double value() const;
    void setValue(double value);
    RowSlider *slider() const { return m_slider; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void valueChanged(double value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double headerHeight() const;

    QString m_title;
    std::function<QString(double)> m_format;
    std::function<void()> m_onCommit;
    RowSlider *m_slider;
};

} // namespace corvelle
