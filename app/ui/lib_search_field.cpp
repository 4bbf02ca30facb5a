/*
 * Wraps a frameless line edit in a painted box and keeps one spot at its right end for either the
 * magnifying glass or the clear button. The line edit holds the text and is the only state:
 * typing, setText() and the clear button all end in its textChanged signal, which runs refresh()
 * and is then passed on as the field's own signal. The button is a child widget, the glass is
 * painted, and both work out the same position from the widget's size.
 */
#include "app/ui/lib_search_field.h"

#include "app/ui/focus_ring.h"
#include "app/ui/lib_palette.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/styled_button.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"

#include <QLineEdit>
#include <QPainter>

#include <cmath>

namespace corvelle {

namespace {
constexpr double inset = 10;
constexpr double spacing = 8;
constexpr double symbolSide = 11;
constexpr double radius = 8;
} // namespace

LibSearchField::LibSearchField(const QString &placeholder, double width, double height, QWidget *parent)
    : QWidget(parent)
    , m_size(int(std::round(width)), int(std::round(height)))
    , m_editor(new QLineEdit(this))
{
    // Qt holds back the resize event of a widget not yet shown, so resizeEvent() runs after the
    // constructor has made the two children it places.
    setFixedSize(m_size);
    m_editor->setFrame(false);
    m_editor->setPlaceholderText(placeholder);
    m_editor->setFont(Theme::font(12));
    m_editor->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette colors = m_editor->palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::Text, LibPalette::primaryText());
    colors.setColor(QPalette::PlaceholderText, LibPalette::textMuted());
    m_editor->setPalette(colors);
    m_editor->setAutoFillBackground(false);
    m_editor->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; color: #F4F4F6; }"));
    // Tab's ring goes round the whole box, not the bare text inside it.
    FocusRing::Shape ring;
    ring.frame = this;
    ring.radius = radius;
    FocusRing::setShape(m_editor, ring);

    auto clearStyle = std::make_shared<PlainButtonStyle>(Theme::font(11), LibPalette::textMuted());
    m_clear = new StyledButton(clearStyle, ButtonLabel { QString(), LabelIcon::symbol(QStringLiteral("xmark.circle.fill"), symbolSide), 0 }, this);
    m_clear->setToolTip(QStringLiteral("Clear search"));
    // The button has an icon and no text, so a screen reader needs this name to announce it.
    m_clear->setAccessibleName(QStringLiteral("Clear search"));
    FocusRing::setRadius(m_clear, FocusRing::capsule);
    m_clear->setCursor(Qt::ArrowCursor);
    connect(m_clear, &QAbstractButton::clicked, this, [this] { setText(QString()); });
    connect(m_editor, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Done before the signal goes out, so that a listener already finds the clear button in
        // its new state.
        refresh();
        Q_EMIT textChanged(text);
    });
    refresh();
}

QString LibSearchField::text() const
{
    return m_editor->text();
}

void LibSearchField::setText(const QString &text)
{
    // QLineEdit::setText moves the cursor to the end and drops the selection and undo history even
    // for an equal text; skipping it leaves the user's editing alone when a listener writes the
    // same text back.
    if (m_editor->text() != text)
        m_editor->setText(text);
}

bool LibSearchField::showsSearchSymbol() const
{
    return m_editor->text().isEmpty();
}

void LibSearchField::refresh()
{
    m_clear->setVisible(!showsSearchSymbol());
    update();
}

void LibSearchField::resizeEvent(QResizeEvent *event)
{
    const int symbol = int(symbolSide);
    const int symbolX = int(std::round(width() - inset - symbolSide));
    const int symbolY = (height() - symbol) / 2;
    // Placed even while hidden, so it is in position once text appears. In a field 200 × 30 the
    // symbol sits at x = 200 - 10 - 11 = 179, y = 19 / 2 = 9, and the editor runs from 10 to 179 -
    // 8 = 171.
    m_clear->setGeometry(symbolX, symbolY, symbol, symbol);
    const int editorRight = int(std::round(symbolX - spacing));
    m_editor->setGeometry(int(inset), 0, std::max(0, editorRight - int(inset)), height());
    QWidget::resizeEvent(event);
}

void LibSearchField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF frame = rect();
    RoundedShape::fill(painter, frame, radius, LibPalette::field());
    RoundedShape::border(painter, frame, radius, LibPalette::fieldStroke());
    if (showsSearchSymbol()) {
        const QImage symbol = Symbols::image(QStringLiteral("magnifyingglass"), symbolSide, LibPalette::textMuted(), devicePixelRatioF());
        if (!symbol.isNull())
            painter.drawImage(QPointF(std::round(width() - inset - symbolSide), (height() - int(symbolSide)) / 2), symbol);
    }
}

} // namespace corvelle
