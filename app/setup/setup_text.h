#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace corvelle {

// A line (or, with wrap, a paragraph) of painted text in one font and colour. Single lines are never
// cut unless `elide` is set; the widget's height is the text's.
class SetupText : public QWidget {
public:
    SetupText(const QString &text, QFont font, QColor color, QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return m_text; }
    void setColor(const QColor &color);
    void setAlignment(Qt::Alignment alignment);
    void setWrap(bool wrap);
    void setElide(bool elide);
    void setMinimumTextHeight(int height);
    void setLineSpacing(double extra) { m_lineSpacing = extra; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wrap; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_wrap = false;
    bool m_elide = false;
    int m_minHeight = 0;
    double m_lineSpacing = 0;
};

} // namespace corvelle
