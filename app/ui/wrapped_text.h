#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace corvelle {

// Text that wraps to its width (at most `maxLines`, the last cut with "…"; 0 for no limit).
class WrappedText : public QWidget {
    Q_OBJECT

public:
    WrappedText(const QString &text, const QFont &font, const QColor &color, int maxLines = 0,
        double lineSpacing = 0, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString &text);
    QStringList lines(int width) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
    int m_maxLines;
    double m_lineSpacing;
};

} // namespace corvelle
