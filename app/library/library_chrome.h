#pragma once

#include "app/ui/info_card.h"
#include "app/ui/wrapped_text.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

namespace corvelle {

class LibraryUIState;
class StyledButton;
struct ButtonLabel;

// What the two library screens share: the header title with its count, the error card, button
// factories and the thumbnail area of their tiles.
namespace LibraryChrome {

// A library button (LibButtonStyle) with a title and an optional trailing symbol.
StyledButton *button(const QString &title, const QString &symbol, bool primary, double height,
    double fontSize, QWidget *parent = nullptr);

// The thumbnail area of a tile: the Thumb fill and picture clipped to a rounded rect, and while there is no
// picture the placeholder plate (white at 12 %, radius 5) inset 18.
void paintThumbArea(QPainter &painter, const QRectF &rect, double radius, const QImage &image);

// The picture for a thumbnail area from the shared cache, at the area's device-pixel size; null while it
// loads.
QImage thumbnailFor(const QString &path, const QRectF &area, double devicePixelRatio);

// A row of buttons at the trailing end of all the width it is given (a flexible space, then the
// buttons), for the cards that size their button area from its hint.
QWidget *trailingRow(const QList<QWidget *> &buttons, int spacing);

// One line of text elided at the end.
void drawLine(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
    const QColor &color, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

} // namespace LibraryChrome

// "All projects" and its count (18 px bold, 12 px faint, 10 apart).
class ScreenTitle : public QWidget {
    Q_OBJECT

public:
    ScreenTitle(const QString &title, QWidget *parent = nullptr);
    QString title() const { return m_title; }
    QString count() const { return m_count; }
    void setCount(const QString &count);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_count;
};

// The "That didn’t work" card of the library screens, shown while the UI state holds an error;
// "Dismiss" clears it.
class LibraryErrorCard : public QWidget {
    Q_OBJECT

public:
    LibraryErrorCard(LibraryUIState &ui, QWidget *parent = nullptr);
    InfoCard *card() const { return m_card; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    LibraryUIState &m_ui;
    QPointer<InfoCard> m_card;
};

} // namespace corvelle
