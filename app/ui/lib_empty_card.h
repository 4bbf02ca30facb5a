#pragma once

#include <QPointer>
#include <QWidget>

namespace corvelle {

// The library's empty-state card, exactly 560 wide: the symbol in a 44-px tile (#22222A, radius 12),
// the title (14 px semibold), the message (12.5 px muted, wrapped) and the caller's buttons, 10 apart
// and inset 28, on #141418 with a dashed #34343E border (dashes 5, gaps 4, radius 12).
class LibEmptyCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int cardWidth = 560;

    // The card takes `buttons` (may be null) as its child.
    LibEmptyCard(const QString &icon, const QString &title, const QString &message, QWidget *buttons,
        QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString message() const { return m_message; }
    void setTexts(const QString &icon, const QString &title, const QString &message);
    QWidget *buttons() const { return m_buttons; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Layout {
        QStringList title;
        QStringList message;
        double titleTop = 0;
        double messageTop = 0;
        double buttonsTop = 0;
        double height = 0;
    };
    Layout layout() const;
    void place();
    int buttonsHeight() const;

    QString m_icon;
    QString m_title;
    QString m_message;
    QPointer<QWidget> m_buttons;
};

} // namespace corvelle
