#pragma once

#include <QWidget>

namespace corvelle {

// A labelled row: the title (12-px medium, textSecondary, never cut) at the left, at least 8 of space,
// the content at the right, vertically centred.
class RPRow : public QWidget {
    Q_OBJECT

public:
    static constexpr double minimumSpace = 8;

    RPRow(const QString &title, QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double titleWidth() const;

    QString m_title;
    QWidget *m_content;
};

} // namespace corvelle
