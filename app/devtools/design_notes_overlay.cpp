/*
 * Lays a click-to-annotate layer over the main view while design notes mode is on. Moving the
 * pointer outlines the smallest named target under it, and a left click stores a draft with that
 * target and point. The store holds the mode, the draft and the notes; its signals drive
 * followMode(), refreshCard() and repainting, so the handlers mostly change the store and let the
 * widget follow. Saving passes the typed text and the draft to the store, and notes of the current
 * screen come back as painted pins.
 */
#include "app/devtools/design_notes_overlay.h"

#include "app/state/app_state.h"
#include "app/state/design_notes_store.h"
#include "app/ui/key_names.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/shared_styles.h"
#include "app/ui/styled_button.h"
#include "app/ui/theme.h"
#include "app/window/main_view.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvelle {

namespace {

constexpr double cardPadding = 12;
constexpr double cardSpacing = 8;
constexpr double cardRadius = 12;
constexpr double fieldPadding = 8;
constexpr double fieldRadius = 8;
constexpr int fieldMinLines = 3;
constexpr int fieldMaxLines = 6;
constexpr double outlineWidth = 1.5;
// In the overlay's own coordinates, like the pins and the card.
constexpr QPointF bannerOrigin(16, 60);
constexpr double bannerHeight = 30;
constexpr double bannerPadding = 12;
constexpr double bannerDot = 8;

// Shared by labelRect(), which measures the name, and paintEvent(), which draws it; with different
// fonts the text would not fit its capsule.
const QFont &labelFont()
{
    static const QFont font = Theme::font(10, QFont::DemiBold, true);
    return font;
}

const QFont &elementFont()
{
    static const QFont font = Theme::font(10.5, QFont::DemiBold, true);
    return font;
}

// The card's panel: the surface fill with its hairline, radius 12 (the overlay draws the shadow).
class CardPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        PanelBackground::paintFill(painter, rect(), cardRadius, Theme::surface());
        PanelBackground::paintBorder(painter, rect(), cardRadius);
    }
};

// The note field's rounded raised bed, padded 8 around the text.
class FieldBed : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        RoundedShape::fill(painter, rect(), fieldRadius, Theme::raised());
    }
};

// Left and top edges belong to the rectangle, right and bottom do not. With neighbours spanning 0
// to 100 and 100 to 200, x = 100 hits only the second, whereas QRectF::contains() would accept
// both.
bool containsHalfOpen(const QRectF &rect, QPointF point)
{
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() && point.y() < rect.bottom();
}

// Line breaks count as text here, unlike with QString::trimmed().
QString trimmedOfSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

DesignNotesOverlay::DesignNotesOverlay(AppState &app, MainView &view)
    : QWidget(&view)
    , m_app(app)
    , m_store(app.designNotes())
    , m_view(&view)
    , m_card(new CardPanel(this))
    , m_element(new QLabel(m_card))
    , m_field(new QPlainTextEdit)
    , m_error(new QLabel(m_card))
    , m_cancel(new StyledButton(std::make_shared<SecondaryButtonStyle>(true), QStringLiteral("Cancel"), m_card))
    , m_save(new StyledButton(std::make_shared<PrimaryButtonStyle>(false), QStringLiteral("Save note"), m_card))
{
    // Without tracking, moves would arrive only while a button is held and nothing would light up
    // on hover.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);

    m_card->setFixedWidth(int(cardWidth));
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    column->setSpacing(int(cardSpacing));
    m_element->setFont(elementFont());
    QPalette accent = m_element->palette();
    accent.setColor(QPalette::WindowText, Theme::accent());
    m_element->setPalette(accent);
    column->addWidget(m_element);

    auto *bed = new FieldBed(m_card);
    auto *bedLayout = new QVBoxLayout(bed);
    bedLayout->setContentsMargins(fieldPadding, fieldPadding, fieldPadding, fieldPadding);
    // Created without a parent because its bed did not exist yet; from here the bed owns it.
    m_field->setParent(bed);
    m_field->setFrameShape(QFrame::NoFrame);
    m_field->setFont(Theme::bodyFont());
    m_field->setPlaceholderText(QStringLiteral("What should change?"));
    m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_field->document()->setDocumentMargin(0);
    // Viewport and style sheet are both made see-through so the rounded bed painted behind the
    // field stays visible.
    m_field->viewport()->setAutoFillBackground(false);
    m_field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    QPalette text = m_field->palette();
    text.setColor(QPalette::Text, Theme::text());
    text.setColor(QPalette::PlaceholderText, Theme::textTertiary());
    m_field->setPalette(text);
    bedLayout->addWidget(m_field);
    column->addWidget(bed);

    m_error->setFont(Theme::labelFont());
    m_error->setWordWrap(true);
    QPalette danger = m_error->palette();
    danger.setColor(QPalette::WindowText, Theme::danger());
    m_error->setPalette(danger);
    m_error->hide();
    column->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(int(cardSpacing));
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    // Also runs when the field is cleared by code, so Save goes off again for each new draft.
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        m_save->setEnabled(!trimmedOfSpacesAndTabs(m_field->toPlainText()).isEmpty());
        fitField();
    });
    // The field takes the keyboard from the editor's one-key shortcuts while it has focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // Focus moving between two other widgets is ignored, so it can't overwrite a typing state
        // set elsewhere.
        if (old == m_field || now == m_field)
            m_app.setTypingInField(now == m_field);
    });
    // Only the draft is dropped; the card hides when draftChanged reaches refreshCard().
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_store.setDraft(std::nullopt); });
    connect(m_save, &QAbstractButton::clicked, this, &DesignNotesOverlay::save);

    connect(&m_store, &DesignNotesStore::activeChanged, this, &DesignNotesOverlay::followMode);
    connect(&m_store, &DesignNotesStore::draftChanged, this, &DesignNotesOverlay::refreshCard);
    connect(&m_store, &DesignNotesStore::notesChanged, this, qOverload<>(&QWidget::update));
    // Another pane has other targets and other pins, so the cached frames are fetched again.
    connect(&app, &AppState::paneChanged, this, [this] {
        collect();
        update();
    });

    // The field starts empty without having sent textChanged, so the first state is set by hand.
    m_save->setEnabled(false);
    fitField();
    m_card->hide();
    hide(); // explicitly, so the layer stays hidden while the mode is off
    followMode();
}

// The smallest frame containing the point wins, whatever the list order: an 80 x 30 button (2400)
// beats the 400 x 300 panel (120000) around it. Of equal areas the earlier entry is kept. A point
// outside all frames gives "window".
QString DesignNotesOverlay::targetAt(const QList<std::pair<QString, QRectF>> &frames, QPointF point)
{
    const std::pair<QString, QRectF> *best = nullptr;
    for (const auto &entry : frames) {
        if (!containsHalfOpen(entry.second, point))
            continue;
        const double area = entry.second.width() * entry.second.height();
        if (!best || area < best->second.width() * best->second.height())
            best = &entry;
    }
    return best ? best->first : QStringLiteral("window");
}

// Puts the card 12 below the click, pulled back to stay inside the area. For a click at y 600, an
// area 700 high and a card 200 high, y is min(612, 500) = 500. The clamp to 0 comes last, so a
// card larger than the area keeps its top-left corner in view.
QPointF DesignNotesOverlay::cardOrigin(QPointF click, QSizeF area, QSizeF card)
{
    const double x = std::min({ click.x(), cardMaxX, area.width() - card.width() });
    const double y = std::min(click.y() + 12, area.height() - card.height());
    return { std::max(x, 0.0), std::max(y, 0.0) };
}

// Sits 20 above the target, but not above the overlay's top edge: a target at y 5 gets its label
// at 0, overlapping it. The added 12 and 6 become even margins because the name is drawn centred.
QRectF DesignNotesOverlay::labelRect(const QRectF &target, const QString &name)
{
    const QFontMetricsF metrics(labelFont());
    const QSizeF size(metrics.horizontalAdvance(name) + 12, metrics.height() + 6);
    return { QPointF(target.left(), std::max(target.top() - 20, 0.0)), size };
}

// Counts all of openNotes(), so the number can exceed the pins on this screen.
QString DesignNotesOverlay::bannerText() const
{
    return KeyNames::inText(QStringLiteral("Design notes on · click anything · ⌥⌘D to exit · %1 open")).arg(m_store.openNotes().size());
}

void DesignNotesOverlay::followMode()
{
    const bool active = m_store.active();
    // A repeated signal ends here, so it can't clear a half-typed note.
    if (active == isVisible())
        return;
    if (active) {
        // Each showing starts as a new overlay would: no hover, no text; a pinned draft comes back.
        m_hover.reset();
        m_field->clear();
        m_error->hide();
        if (m_view)
            setGeometry(m_view->rect());
        show(); // stays in its layer's place: the main view stacks the layers
        collect();
        // Must follow show(), because refreshCard() hides the card while the overlay is not
        // visible.
        refreshCard();
    } else {
        m_card->hide();
        hide();
    }
    update();
}

// Without a view the list is empty, and targetAt() then answers "window" for every point.
void DesignNotesOverlay::collect()
{
    m_frames = m_view ? m_view->orderedNoteTargets() : QList<std::pair<QString, QRectF>>();
}

void DesignNotesOverlay::setHover(std::optional<QString> hover)
{
    // Mouse moves arrive in a stream; repainting only on a change of target keeps them cheap.
    if (m_hover == hover)
        return;
    m_hover = std::move(hover);
    update();
}

// Brings the card in line with the store's draft. It leaves the typed text alone; clearing is up
// to the click handler and followMode().
void DesignNotesOverlay::refreshCard()
{
    const std::optional<DesignNoteDraft> &draft = m_store.draft();
    if (!draft || !isVisible()) {
        m_card->hide();
        // The card's shadow is painted by the overlay, so hiding the card alone would leave the
        // shadow behind.
        update();
        return;
    }
    m_element->setText(draft->element);
    m_card->show();
    placeCard();
    m_field->setFocus(Qt::OtherFocusReason);
    update();
}

// Resizes the card to its content before placing it, since cardOrigin() needs the final size.
// Called again whenever the field, the error line or the overlay changes size; does nothing
// without a draft.
void DesignNotesOverlay::placeCard()
{
    if (const std::optional<DesignNoteDraft> &draft = m_store.draft()) {
        m_card->adjustSize();
        m_card->move(cardOrigin(draft->point, size(), m_card->size()).toPoint());
    }
}

// Keeps the field between 3 and 6 whole lines high: with a line spacing of 17, between 51 and 102.
void DesignNotesOverlay::fitField()
{
    const QFontMetricsF metrics(m_field->font());
    const double line = metrics.lineSpacing();
    const double content = m_field->document()->documentLayout()->documentSize().height();
    const int lines = std::clamp(int(std::ceil(content / line - 0.01)), fieldMinLines, fieldMaxLines);
    const int height = int(std::ceil(lines * line));
    // Setting an unchanged height is skipped; a new one changes the card's size, so the card is
    // placed again.
    if (m_field->height() != height) {
        m_field->setFixedHeight(height);
        placeCard();
    }
}

// Hands the note to the store, which returns a message on failure and nothing on success. After a
// failure the text stays in the field for another try.
void DesignNotesOverlay::save()
{
    // A copy, so the element and point stay valid even if the store drops its draft while adding
    // the note.
    const std::optional<DesignNoteDraft> draft = m_store.draft();
    if (!draft)
        return;
    const QString view = m_view ? m_view->screenName() : QString();
    if (const std::optional<QString> failure = m_store.addNote(m_field->toPlainText(), draft->element, draft->point, view)) {
        m_error->setText(QStringLiteral("Couldn't save the note: ") + *failure);
        m_error->show();
        // The error line makes the card taller, which could push it past the bottom edge.
        placeCard();
        m_field->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_error->hide();
}

// Open notes of the current screen that have both coordinates, in the store's order. Painting and
// tooltips both use this order, so they agree on which pin is on top.
QList<std::pair<QPointF, QString>> DesignNotesOverlay::pins() const
{
    QList<std::pair<QPointF, QString>> out;
    const QString view = m_view ? m_view->screenName() : QString();
    for (const DesignNote &note : m_store.openNotes()) {
        if (note.view == view && note.x && note.y)
            out.append({ QPointF(*note.x, *note.y), note.note });
    }
    return out;
}

// Pins are painted, not widgets, so their tooltips are found here by hit testing.
bool DesignNotesOverlay::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QList<std::pair<QPointF, QString>> all = pins();
        // The topmost pin wins: later pins are painted over earlier ones.
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            const QPointF d = QPointF(help->pos()) - it->first;
            // Tests the round pin, not its bounding square.
            if (std::hypot(d.x(), d.y()) <= pinDiameter / 2) {
                QToolTip::showText(help->globalPos(), it->second, this);
                return true;
            }
        }
        // Away from the pins, a tip still showing from one is taken down.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

// Paints from back to front: catcher, hover outline, pins, card shadow, banner. The card is a
// child widget, so Qt draws it afterwards, on top of its shadow.
void DesignNotesOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The catcher: a near-transparent fill, so the layer is one surface that takes the pointer.
    painter.fillRect(rect(), QColor(0, 0, 0, 1));

    // While a draft is open the outline is off, so the card's target is not confused with what is
    // under the pointer.
    if (m_hover && !m_store.draft()) {
        // The hover is kept as a name and its frame looked up here, so a target no longer in the
        // list is simply not outlined.
        const auto found = std::find_if(m_frames.cbegin(), m_frames.cend(),
                                        [this](const auto &entry) { return entry.first == *m_hover; });
        if (found != m_frames.cend()) {
            const QRectF target = found->second;
            QPen pen(Theme::accent(), outlineWidth);
            // Dash lengths are in pen widths: 4 / 1.5 gives dashes 4 long, and 3 / 1.5 gives gaps
            // of 3.
            pen.setDashPattern({ 4 / outlineWidth, 3 / outlineWidth });
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // A stroke is centred on its path, so moving in by half its width (0.75) keeps it
            // inside the target.
            const double inset = outlineWidth / 2;
            painter.drawRect(target.adjusted(inset, inset, -inset, -inset));
            const QRectF label = labelRect(target, *m_hover);
            RoundedShape::fill(painter, label, RoundedShape::capsuleRadius(label), Theme::accent());
            painter.setFont(labelFont());
            painter.setPen(Qt::white);
            painter.drawText(label, Qt::AlignCenter, *m_hover);
        }
    }

    for (const auto &[point, text] : pins()) {
        const QRectF pin(point.x() - pinDiameter / 2, point.y() - pinDiameter / 2, pinDiameter, pinDiameter);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(pin);
        // The accent disc is 2 smaller on each side, which leaves a white ring that stands out on
        // any background.
        painter.setBrush(Theme::accent());
        painter.drawEllipse(pin.adjusted(2, 2, -2, -2));
    }

    if (m_card->isVisible())
        FloatingShadow::paint(painter, QRectF(m_card->geometry()), cardRadius);

    const QString banner = bannerText();
    const QFontMetricsF metrics(Theme::labelFont());
    // Padding 12, dot 8, gap 8, text, padding 12: the text width plus 40.
    const QRectF capsule(bannerOrigin, QSizeF(bannerPadding * 2 + bannerDot + 8 + metrics.horizontalAdvance(banner), bannerHeight));
    const double radius = RoundedShape::capsuleRadius(capsule);
    RoundedShape::fill(painter, capsule, radius, Theme::surface());
    RoundedShape::border(painter, capsule, radius, Theme::accent(), 1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::accent());
    const QPointF dotCentre(capsule.left() + bannerPadding + bannerDot / 2, capsule.center().y());
    painter.drawEllipse(dotCentre, bannerDot / 2, bannerDot / 2);
    painter.setFont(Theme::labelFont());
    painter.setPen(Theme::text());
    // Starts 28 from the capsule's left edge, after padding, dot and gap. The extra 1 in width
    // leaves slack for rounding of the measured text.
    painter.drawText(QRectF(capsule.left() + bannerPadding + bannerDot + 8, capsule.top(),
                            metrics.horizontalAdvance(banner) + 1, capsule.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, banner);
}

void DesignNotesOverlay::mousePressEvent(QMouseEvent *event)
{
    // Accepting also keeps the press from the view below and brings the matching release here.
    event->accept(); // the click acts on release
}

void DesignNotesOverlay::mouseMoveEvent(QMouseEvent *event)
{
    // Fetched on each move, since the page underneath may have scrolled or changed its layout.
    collect();
    setHover(targetAt(m_frames, event->position()));
}

void DesignNotesOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    collect();
    const QPointF point = event->position();
    // Cleared before the draft is set, so the card opens empty and with no old error.
    m_field->clear();
    m_error->hide();
    const DesignNoteDraft draft{ targetAt(m_frames, point), point };
    // Clicking the very same spot changes nothing in the store, so the card is refreshed directly
    // to show it and focus the field again.
    if (m_store.draft() == draft)
        refreshCard();
    else
        m_store.setDraft(draft);
}

void DesignNotesOverlay::leaveEvent(QEvent *)
{
    setHover(std::nullopt);
}

// A smaller overlay could leave the card outside its edges, so it is placed anew from the draft's
// click point.
void DesignNotesOverlay::resizeEvent(QResizeEvent *)
{
    placeCard();
}

// Registers only a factory. The overlay it makes is a child of the view and is deleted with it.
void registerDesignNotesOverlay()
{
    MainView::registerLayer(MainView::Layer::designNotes,
                            [](AppState &app, MainView &view) { return new DesignNotesOverlay(app, view); });
}

} // namespace corvelle
