#pragma once

#include "app/ui/accent_switch.h"

#include <QColor>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QSpacerItem;
class QVBoxLayout;

namespace corvelle {

// The settings page's measures and colours, shared by its sections.
namespace SettingsLook {
inline const QColor titleText(0xF4, 0xF4, 0xF6);
inline const QColor subtitleText(0x7A, 0x7A, 0x86);
inline const QColor quietText(0x8A, 0x8A, 0x96);
inline const QColor line(0x22, 0x22, 0x2A);
inline const QColor listText(0xA0, 0xA0, 0xAD);
inline const QColor listSelected(0x2A, 0x24, 0x40);
inline const QColor linkText(0x9B, 0x85, 0xFF);
constexpr double rowPadding = 12;
constexpr double rowSpacing = 16;
constexpr double sectionTitleGap = 4;
} // namespace SettingsLook

// The page's on/off switch: a 36 × 22 capsule, accent when on and #34343E when off, an 18-pt knob.
class SettingSwitch : public AccentSwitch {
    Q_OBJECT

public:
    explicit SettingSwitch(QWidget *parent = nullptr);
    static SwitchLook look();
};

// One setting: the title (13 medium, one line) over an optional subtitle (11.5, one line, or up to
// three when it wraps), at least 12 pt of space, then the control at the right edge; 12 pt above and
// below, and a 1-pt line along the bottom.
class SettingsRow : public QWidget {
    Q_OBJECT

public:
    SettingsRow(const QString &title, const QString &subtitle, QWidget *control, bool wrapsSubtitle = false,
        QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QWidget *control() const { return m_control; }
    // An empty subtitle hides it.
    void setSubtitle(const QString &subtitle);
    // Puts another control in place of the current one (which is hidden, not destroyed).
    void setControl(QWidget *control);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_control;
    QHBoxLayout *m_layout;
};

// A section: its title (13 bold) 4 pt above its rows, which follow each other without spacing.
class SettingsSection : public QWidget {
    Q_OBJECT

public:
    SettingsSection(const QString &title, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    // The space above a widget belongs to it: a hidden widget takes its space along.
    void add(QWidget *widget, int spaceBefore = 0);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Spaced {
        QWidget *widget;
        QSpacerItem *space;
        int height;
    };
    void refreshSpace(const Spaced &spaced);

    QString m_title;
    QVBoxLayout *m_column;
    QList<Spaced> m_spaced;
};

// The list of section titles at the page's left: one 30-pt entry per title, 3 apart, the selected one
// white on #2A2440 (radius 7), the others #A0A0AD; padded 10 left and right and 18 top and bottom.
// Tab reaches the list as one stop, ringed round the selected entry; Up and Down choose beside it.
class SettingsSectionList : public QWidget {
    Q_OBJECT

public:
    static constexpr int listWidth = 170;
    static constexpr double entryHeight = 30;

    SettingsSectionList(QStringList titles, QWidget *parent = nullptr);

    void setSelected(const QString &title);
    QString selected() const { return m_selected; }
    QRectF entryRect(int index) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void chosen(const QString &title);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QStringList m_titles;
    QString m_selected;
};

// A label of the page: `size` pt in `weight` and `color`.
QLabel *settingsLabel(const QString &text, double size, QFont::Weight weight, const QColor &color,
    QWidget *parent = nullptr);

} // namespace corvelle
