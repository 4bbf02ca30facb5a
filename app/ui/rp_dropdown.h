#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QMenu;

namespace corvelle {

// A labelled menu button: the title (12-px medium, textSecondary; nothing when empty), at least 8 of
// space, and at the right a 26-high button (controlFill, controlBorder border, radius 7) showing the
// current text (11.5-px semibold, textBright) and a chevron. The menu lists the options by position,
// duplicates included and nothing checked; choosing one calls `choose` with its index. The current
// text is the caller's, so it may name something that is no longer an option.
class RPDropdown : public QWidget {
    Q_OBJECT

public:
    explicit RPDropdown(const QString &title, QWidget *parent = nullptr);

    void setOptions(const QStringList &options);
    QStringList options() const { return m_options; }
    void setCurrentText(const QString &text);
    QString currentText() const { return m_current; }
    void setOnChoose(std::function<void(int)> choose) { m_choose = std::move(choose); }

    // The menu as the button would pop it up; its actions trigger `choose`.
    QMenu *makeMenu();
    QRectF buttonRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void openMenu();
    double titleWidth() const;
    double buttonWidth() const;

    QString m_title;
    QStringList m_options;
    QString m_current;
    std::function<void(int)> m_choose;
};

} // namespace corvelle
