#pragma once

#include "app/ui/accent_switch.h"

#include <QList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;

namespace corvelle {

// The three text sizes of the speaker notes. A stored index reads 0 as normal, 2 as larger and every
// other value (1, out of range, not a number) as large.
enum class NotesSize { normal = 0, large = 1, larger = 2 };

namespace NotesSizes {
constexpr NotesSize all[] = { NotesSize::normal, NotesSize::large, NotesSize::larger };
QString label(NotesSize size); // "A", "A+", "A++"
double pointSize(NotesSize size); // 15, 18, 22
NotesSize fromIndex(int index);
// The stored value of "speakerNotesSizeIndex": a string or another non-number reads as the default 1.
NotesSize fromStored(const QVariant &stored);
// The stored index as a whole number, 1 when absent or not a number; an index out of range stays as
// it is, so no chip shows as selected.
int storedIndex(const QVariant &stored);
} // namespace NotesSizes

// The record setup screen's switch: a 36 × 22 capsule, accent when on and white at 14 % when off,
// with an 18-px white knob 2 px from the ends.
namespace RecSwitchStyle {
SwitchLook look();
AccentSwitch *make(QWidget *parent = nullptr);
} // namespace RecSwitchStyle

// A record setup settings row: the title (13 px medium, #F4F4F6) and an optional subtitle (11.5 px,
// #7A7A86) 2 px under it, then the RecSwitchStyle switch at the right, vertically centred, at least 8
// px after the text.
class RecToggleRow : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool isOn READ isOn WRITE setIsOn NOTIFY isOnChanged)

public:
    RecToggleRow(const QString &title, std::optional<QString> subtitle, QWidget *parent = nullptr);

    bool isOn() const;
    void setIsOn(bool on);
    AccentSwitch *toggle() const { return m_switch; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void isOnChanged(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double textHeight() const;

    QString m_title;
    std::optional<QString> m_subtitle;
    AccentSwitch *m_switch;
};

// A labelled dropdown: the title (13 px medium, #A0A0AD) on the left and, at the right, a face of
// the current selection's label (13 px medium, #F4F4F6) with a chevron (10 px, #8A8A96), padded 12,
// 34 high, radius 8, #1C1C22 with a #2C2C35 border. Clicking the face opens a menu of one plain item
// per option, in order; the current one is not marked. Options are any values a QVariant holds (an
// invalid QVariant stands for "none").
class RecDropdown : public QWidget {
    Q_OBJECT

public:
    using Label = std::function<QString(const QVariant &option)>;
    RecDropdown(const QString &title, Label label, QWidget *parent = nullptr);

    void setOptions(const QList<QVariant> &options);
    const QList<QVariant> &options() const { return m_options; }
    // The shown selection; not signalled (the owner sets it from its own state).
    void setSelection(const QVariant &selection);
    const QVariant &selection() const { return m_selection; }
    QString faceText() const { return m_label(m_selection); }
    QRect faceRect() const;

    // The menu as it would open now (built afresh each time).
    QMenu *buildMenu();
    // Chooses an option as a menu item would.
    void choose(const QVariant &option);

    QSize sizeHint() const override;

Q_SIGNALS:
    // The user chose an option from the menu.
    void selected(const QVariant &option);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    double faceWidth() const;
    void openMenu();

    QString m_title;
    Label m_label;
    QList<QVariant> m_options;
    QVariant m_selection;
};

// The grip mark of a draggable floating window: two columns of three 3-px dots (#5A5A66), 3 px apart,
// padded 2 left and right.
class GripDots : public QWidget {
public:
    explicit GripDots(QWidget *parent = nullptr);
    QSize sizeHint() const override { return { 13, 15 }; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace corvelle
