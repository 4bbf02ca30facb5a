#pragma once

#include "app/ui/button_label.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>

#include <memory>

namespace corvelle {

// What a button style looks at when it draws.
struct ButtonState {
    bool pressed = false;
    bool hovered = false;
    bool enabled = true;
};

// The look of a kind of button: its font, colours, padding and chrome. A style is an immutable value
// shared by the buttons that use it; each StyledButton keeps its own pressed, hover and enabled state.
// Every style makes the whole frame the hit area.
class ButtonStyle {
public:
    virtual ~ButtonStyle() = default;

    virtual QFont font() const = 0;
    virtual QColor foreground(const ButtonState &state) const = 0;
    // The frame for a label of ideal size `label`.
    virtual QSizeF frameSize(const QSizeF &label) const = 0;
    // Fill and border, behind the label.
    virtual void paintChrome(QPainter &painter, const QRectF &frame, const ButtonState &state) const = 0;
    // Opacity of the whole button, chrome and label.
    virtual double opacity(const ButtonState &) const { return 1; }
    // Whether the button takes all the width it is offered.
    virtual bool fullWidth() const { return false; }
    // The corners of the chrome, which the keyboard's focus ring follows.
    virtual double ringRadius() const { return 7; }
};

// A button without chrome: its label in one colour, the frame the label's size (an icon-only label
// needs a spacing of 0).
class PlainButtonStyle : public ButtonStyle {
public:
    PlainButtonStyle(QFont font, QColor color)
        : m_font(std::move(font))
        , m_color(std::move(color))
    {
    }
    QFont font() const override { return m_font; }
    QColor foreground(const ButtonState &) const override { return m_color; }
    QSizeF frameSize(const QSizeF &label) const override { return label; }
    void paintChrome(QPainter &, const QRectF &, const ButtonState &) const override { }

private:
    QFont m_font;
    QColor m_color;
};

// A push button drawn by a ButtonStyle: the pattern all of the application's painted buttons use.
// The label is laid out with TrailingIconLabelStyle and centred in the frame.
class StyledButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(bool hovered READ isHovered NOTIFY hoveredChanged)

public:
    StyledButton(std::shared_ptr<const ButtonStyle> style, ButtonLabel label, QWidget *parent = nullptr);
    StyledButton(std::shared_ptr<const ButtonStyle> style, const QString &title, QWidget *parent = nullptr);

    const ButtonStyle &buttonStyle() const { return *m_style; }
    void setButtonStyle(std::shared_ptr<const ButtonStyle> style);
    const ButtonLabel &label() const { return m_label; }
    void setLabel(ButtonLabel label);

    bool isHovered() const { return m_hovered; }
    ButtonState state() const;
    // The accent ring of a button Tab moved the keyboard to (FocusRing draws it).
    bool showsFocusRing() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void hoveredChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void setHovered(bool hovered);
    void refreshGeometry();

    std::shared_ptr<const ButtonStyle> m_style;
    ButtonLabel m_label;
    bool m_hovered = false;
};

} // namespace corvelle
