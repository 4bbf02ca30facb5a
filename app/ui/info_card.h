#pragma once

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace corvelle {

// A notice card: a header row with the title (13 px semibold, at most two lines, cut with an ellipsis)
// and the kind's tinted symbol at the right end, the message (12 px, never cut) under it, and the
// caller's buttons under that across the inner width; inset 14, as wide as offered, on the kind's fill
// and border (radius 12).
class InfoCard : public QWidget {
    Q_OBJECT

public:
    enum class Kind { neutral, warn, error, ok };

    struct KindColors {
        QColor fill;
        QColor border;
        QColor tint;
    };
    static KindColors colors(Kind kind);

    // The card takes `buttons` (may be null) as its child.
    InfoCard(Kind kind, const QString &icon, const QString &title, const QString &message, QWidget *buttons,
        QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    QWidget *buttons() const { return m_buttons; }
    const QString &message() const { return m_message; }
    // The holder places the card again: its height follows the message.
    void setMessage(const QString &message);
    // The title as drawn at the card's width: one or two lines, the second cut with "…" when needed.
    QStringList titleLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // `text` wrapped at word boundaries into lines of at most `width` px; with `maxLines` > 0 the last
    // kept line carries the rest of the text, elided at the end.
    static QStringList wrappedLines(const QString &text, const QFont &font, double width, int maxLines = 0);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Layout {
        QStringList title;
        QStringList message;
        double headerHeight = 0;
        double messageTop = 0;
        double buttonsTop = 0;
        double height = 0;
    };
    Layout layoutFor(double width) const;

    Kind m_kind;
    QString m_icon;
    QString m_title;
    QString m_message;
    QPointer<QWidget> m_buttons;
};

} // namespace corvelle
