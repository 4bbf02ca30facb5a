#pragma once

#include <QWidget>

class QLineEdit;

namespace corvelle {

class StyledButton;

// The library's search field, exactly `width` × `height`: a plain 12-px text field inset 10 on a
// field-coloured rounded rect (radius 8, 1-px fieldStroke border), with the magnifying glass at the
// right while the text is empty and a clear button ("Clear search") otherwise. A text of spaces
// counts as not empty.
class LibSearchField : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    LibSearchField(const QString &placeholder, double width, double height, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);

    QLineEdit *editor() const { return m_editor; }
    StyledButton *clearButton() const { return m_clear; }
    // Whether the magnifying glass is drawn (the text is empty).
    bool showsSearchSymbol() const;

    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }

Q_SIGNALS:
    void textChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    QSize m_size;
    QLineEdit *m_editor;
    StyledButton *m_clear;
};

} // namespace corvelle
