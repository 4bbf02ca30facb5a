#pragma once

#include <QWidget>

namespace corvelle {

// A muted explanatory paragraph: 11-px regular textFaint with 1.5 of extra line spacing, wrapped to the
// width it is given and as tall as its lines (never cut).
class RPNote : public QWidget {
    Q_OBJECT

public:
    static constexpr double extraLineSpacing = 1.5;

    explicit RPNote(const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static QFont font();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double layoutText(double width, QPainter *painter) const;

    QString m_text;
    // Heights by width for the current text, newest last.
    mutable QList<std::pair<int, int>> m_heights;
};

} // namespace corvelle
