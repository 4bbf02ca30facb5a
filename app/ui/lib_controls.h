#pragma once

#include <QList>
#include <QVariant>
#include <QWidget>

#include <functional>

class QMenu;

namespace corvelle {

// The option lists of the library controls: each option is a value (its own identity) with the text
// `label` gives for it.
using LibOptionLabel = std::function<QString(const QVariant &option)>;

// The library's order menu: a closed control showing the selection's text and a chevron (12.5 px
// medium, leading inset 12, trailing 10, 32 high, on the field fill with its border); a click opens a
// menu under it with one plain item per option, the current one not marked. Choosing an item reports
// it through `chosen`; the control itself does not change its selection.
class LibDropdown : public QWidget {
    Q_OBJECT

public:
    LibDropdown(QList<QVariant> options, LibOptionLabel label, QWidget *parent = nullptr);

    QVariant selection() const { return m_selection; }
    void setSelection(const QVariant &selection);
    QString closedText() const { return m_label(m_selection); }
    // The menu as it opens: an item per option, none checkable.
    QMenu *buildMenu(QWidget *parent);
    void choose(const QVariant &option) { Q_EMIT chosen(option); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void chosen(const QVariant &option);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void openMenu();

    QList<QVariant> m_options;
    LibOptionLabel m_label;
    QVariant m_selection;
};

// A segmented choice: one segment per option (12 px semibold, insets 10, `height` high, white on the
// accent wash when selected, else #A0A0AD), inset 2 on the card track with the field border. Pressing a
// segment reports it through `chosen`, also when it is already selected. A selection that is not an
// option selects no segment. Tab reaches it as one stop; the arrow keys report the segment beside the
// selected one.
class LibSegmented : public QWidget {
    Q_OBJECT

public:
    LibSegmented(QList<QVariant> options, LibOptionLabel label, double height, QWidget *parent = nullptr);

    QVariant selection() const { return m_selection; }
    void setSelection(const QVariant &selection);
    // The index of the selected segment, -1 for none.
    int selectedIndex() const { return int(m_options.indexOf(m_selection)); }
    QRectF segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void chosen(const QVariant &option);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QList<QVariant> m_options;
    LibOptionLabel m_label;
    double m_height;
    QVariant m_selection;
};

// The grid or list switch, 60 × 30: two 28 × 26 symbol buttons ("Grid", "List") inset 2 on the card
// track. Pressing one reports false (grid) or true (list) through `chosen`; so do the arrow keys and
// Space once Tab reached it.
class LibViewToggle : public QWidget {
    Q_OBJECT

public:
    explicit LibViewToggle(QWidget *parent = nullptr);

    bool asList() const { return m_asList; }
    void setAsList(bool asList);
    QRectF buttonRect(bool list) const;

    QSize sizeHint() const override { return { 60, 30 }; }
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void chosen(bool asList);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_asList = false;
};

} // namespace corvelle
