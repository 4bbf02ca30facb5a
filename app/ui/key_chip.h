#pragma once

#include <QWidget>

namespace corvelle::ui {

// The core library's keystroke overlay has its own corvelle::KeyChip; this one is the application's.
// One key cap of the keyboard shortcuts sheet (also drawn by the settings pages): the key's text in
// 10.5 semibold white on one line, padded 5 at each side, at least 20 × 20, on a #45454F rounded rect
// of radius 4. Lists of caps paint them with the static helpers rather than one widget per cap.
class KeyChip : public QWidget {
    Q_OBJECT

public:
    static constexpr double minimumSide = 20;
    static constexpr double horizontalPadding = 5;
    static constexpr double radius = 4;

    explicit KeyChip(QString key, QWidget *parent = nullptr);

    QString key() const { return m_key; }

    static QFont font();
    static QSizeF size(const QString &key);
    // The caps of one shortcut, `spacing` apart.
    static QSizeF rowSize(const QStringList &keys, double spacing);
    static void paint(QPainter &painter, const QRectF &rect, const QString &key);
    // Paints the row with its left edge at `topLeft`.
    static void paintRow(QPainter &painter, const QPointF &topLeft, const QStringList &keys, double spacing);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_key;
};

} // namespace corvelle::ui
