/*
 * Paints a navigation column as a single widget and turns clicks, drags and keys on it into calls
 * on AppState and ShellNav. refresh() copies up to three projects and three clips out of AppState,
 * then relayout() turns them into m_items, a flat list of rectangles with a kind and a row index.
 * Painting, hit-testing, keyboard focus, tips and note targets all read that list, so the copied
 * rows and m_items have to change together. Heights are measured in relayout() and drawn in
 * paintEvent() with the same helpers and constants, so a change to a font, gap or width belongs in
 * both places.
 */
#include "app/window/sidebar.h"

// The clips screen's recent-first order, shared so the two lists agree.
#include "app/library/library_filters.h"
#include "app/ui/key_names.h"
#include "app/ui/thumbnail_cache.h"

#include "app/ui/button_label.h"
#include "app/ui/clip_drag.h"
#include "app/ui/key_items.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/theme.h"
#include "app/ui/thumb.h"
#include "app/window/shell_nav.h"

#include <QApplication>
#include <QDrag>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace corvelle {

namespace {

const QColor background(0x17, 0x17, 0x1C);
// Besides the outline this also fills the divider and the current project's row, so changing it
// alters all three.
const QColor border(0x26, 0x26, 0x2E);
const QColor muted(0x6A, 0x6A, 0x76);
const QColor rowText(0xA0, 0xA0, 0xAD);
const QColor buttonFill(0x22, 0x22, 0x29);
const QColor buttonBorder(0x2C, 0x2C, 0x35);
const QColor cardFill(0x1C, 0x1C, 0x24);
const QColor cardBorder(0x34, 0x34, 0x3E);
const QColor bright(0xF4, 0xF4, 0xF6);
const QColor body(0xB4, 0xB4, 0xBF);

constexpr double padding = 12;
constexpr double spacing = 4;
constexpr double projectRowHeight = 34;
constexpr double clipRowHeight = 36;
constexpr double buttonHeight = 30;
constexpr double entryHeight = 36;
// In logical pixels; thumbnail() multiplies it by the device pixel ratio before asking the cache.
constexpr QSizeF thumbSize(34, 22);

const QString emptyTitle = QStringLiteral("No recordings yet");
const QString emptyBody = KeyNames::inText(QStringLiteral("Press Record or ⌃⌥⌘R. Clips and projects show up here."));
const QString dragHint = QStringLiteral("Drag a clip onto the timeline to add it.");
const QString footnote = QStringLiteral("Everything stays on this computer");

QFont headerFont()
{
    QFont font = Theme::font(10, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return font;
}

// Lays `text` out in lines of `width` with `extra` px between them; draws it when given a painter.
double wrapped(const QString &text, const QFont &font, double width, double extra, QPainter *painter = nullptr,
               QPointF origin = {})
{
    // Measuring and drawing share this one layout, which is what keeps a reserved height equal to
    // the painted one; callers must pass the same font, width and extra both times.
    QTextLayout layout(text, font);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height() + extra;
    }
    layout.endLayout();
    if (painter)
        layout.draw(painter, origin);
    // The loop adds the gap after the last line too, so it is taken off again: three lines of 15
    // with an extra of 2 leave y at 51 and give 49. The lower bound keeps a layout without lines
    // from giving a negative height.
    return std::max(0.0, y - extra);
}

// Used for the space relayout() reserves and for the rectangles paintEvent() draws into, so the
// rows start right under their header.
double headerHeight()
{
    return 2 + QFontMetricsF(headerFont()).height() + 2;
}

// Adds up what paintEvent() stacks in the card: 14 of padding, the title line, a gap of 8, the
// wrapped body and 14 again. The body wraps at width - 28 because both side paddings are 14, and
// the title line is at least 15 high to hold the 15-pixel glyph beside it.
double emptyCardHeight(double width)
{
    const double title = std::max(15.0, QFontMetricsF(Theme::font(13, QFont::DemiBold)).height());
    return 14 + title + 8 + wrapped(emptyBody, Theme::font(12), width - 28, 2.5) + 14;
}

void drawHeader(QPainter &painter, const QRectF &rect, const QString &text)
{
    painter.setFont(headerFont());
    painter.setPen(muted);
    painter.drawText(rect.adjusted(12, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}

// A title and trailing symbol laid out in a row, the symbol at the right end.
void drawEntry(QPainter &painter, const QRectF &rect, double inset, const QString &title, const QString &symbol,
               double symbolSide, const QFont &font, const QColor &color, double ratio)
{
    const QRectF inner = rect.adjusted(inset, 0, -inset, 0);
    painter.setFont(font);
    painter.setPen(color);
    // The title gives up the symbol's side plus a gap of 8. In a 200-wide row with an inset of 12
    // and a symbol of 13, that leaves 176 - 13 - 8 = 155 before the text is elided. The bound at 0
    // covers rows narrower than that.
    const QString shown =
        QFontMetricsF(font).elidedText(title, Qt::ElideRight, std::max(0.0, inner.width() - symbolSide - 8));
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, shown);
    ShellNav::paintSymbol(painter, symbol, QPointF(inner.right() - symbolSide / 2, inner.center().y()), symbolSide, color,
                          ratio);
}

} // namespace

QString sidebarDurationText(double seconds)
{
    const double rounded = std::round(seconds); // halves away from zero
    // Converting a double outside the qint64 range is undefined in C++, so NaN, infinities and
    // magnitudes from 2^63 up are turned away before the cast.
    if (!std::isfinite(rounded) || std::fabs(rounded) >= 9223372036854775808.0)
        return QStringLiteral("00:00");
    const qint64 s = qint64(rounded);
    // Hours are not split off: 3725 seconds become 62 minutes and 5 seconds, shown as "62:05".
    // Rounding comes first, so 59.6 seconds carry over to "01:00".
    const qint64 minutes = s / 60;
    const qint64 rest = s % 60;
    return QString::asprintf("%02lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(rest));
}

QList<ClipEntry> Sidebar::recentClips(const QList<ClipEntry> &entries)
{
    QList<ClipEntry> sorted = entries;
    // Stability is what leaves clips with equal recording times in library order; a plain
    // std::sort could swap them between refreshes.
    std::stable_sort(sorted.begin(), sorted.end(), LibraryFilters::clipNewerFirst);
    // The size test matters because resize() also grows a list: two clips would otherwise gain a
    // default-constructed third.
    if (sorted.size() > 3)
        sorted.resize(3);
    return sorted;
}

Sidebar::Sidebar(AppState &app, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    // One Tab stop walked by the arrow keys; the clip rows are only dragged, so the keyboard passes them.
    , m_keys(this,
          { [this] { return int(pressable().size()); }, [this](int i) { return pressable().value(i).rect; },
              [this](int i) {
                  // The local copy keeps the item alive during activate(), which can change
                  // AppState and so rebuild m_items. The bound check covers an index from a
                  // longer, earlier list.
                  const QList<Item> items = pressable();
                  if (i < items.size())
                      activate(items[i]);
              },
              {}, 7 })
{
    ShellNav::setNoteTarget(this, QStringLiteral("sidebar"));
    // Changes to the library or the clip entries alter which rows exist, so they go through
    // refresh(). The pane, the open document and arriving thumbnails affect just what is drawn,
    // since paintEvent() looks up the current row and pictures itself, and a repaint is enough.
    connect(&app, &AppState::libraryChanged, this, &Sidebar::refresh);
    connect(&app, &AppState::clipEntriesChanged, this, &Sidebar::refresh);
    connect(&app, &AppState::paneChanged, this, qOverload<>(&QWidget::update));
    connect(&app, &AppState::documentChanged, this, qOverload<>(&QWidget::update));
    connect(&ThumbnailCache::shared(), &ThumbnailCache::loaded, this, qOverload<>(&QWidget::update));
    // Fills the rows from the present state, as the signals report later changes alone.
    refresh();
}

// The order counts: the rows are copied first, relayout() then builds m_items with indices into
// them, and m_keys comes last because its callbacks read the new rectangles through pressable().
void Sidebar::refresh()
{
    // Takes the first three in the order AppState gives them; a shorter list is returned whole.
    m_projects = m_app.recentProjects().mid(0, 3);
    m_clips = recentClips(m_app.clipEntries());
    // A thumbnail belongs to its row: drop those of clips no longer listed.
    for (auto it = m_thumbnails.begin(); it != m_thumbnails.end();) {
        const bool listed = std::any_of(m_clips.cbegin(), m_clips.cend(), [&](const ClipEntry &e) { return e.id() == it.key(); });
        // erase() returns the iterator after the removed entry, so the loop header has no
        // increment of its own.
        it = listed ? std::next(it) : m_thumbnails.erase(it);
    }
    relayout();
    update();
    m_keys.refresh();
}

// The rows stay the same, but their widths follow the widget's width and the bottom entries its
// height, so the rectangles and then the keyboard items are brought up to date.
void Sidebar::resizeEvent(QResizeEvent *)
{
    relayout();
    m_keys.refresh();
}

// Positions in this list are not positions in m_items, as the clip rows are left out. With three
// projects and three clips, "All clips" is 7 in m_items but 4 here, so indices from m_keys must be
// resolved against this list.
QList<Sidebar::Item> Sidebar::pressable() const
{
    QList<Item> items;
    for (const Item &item : m_items)
        if (item.kind != Kind::clipRow)
            items.append(item);
    return items;
}

void Sidebar::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    m_keys.focusIn();
}

void Sidebar::keyPressEvent(QKeyEvent *event)
{
    // Keys that m_keys does not take go to the base class, which ignores them so that they can
    // travel on to the parent widget.
    if (!m_keys.keyPress(event))
        QWidget::keyPressEvent(event);
}

// Places the upper column from the top down with a running y, and the footnote, settings, presets
// and divider from the bottom edge up. It needs m_projects and m_clips to be current and ends by
// handing the new rectangles to the note targets and the tips.
void Sidebar::relayout()
{
    m_items.clear();
    // Reset on each pass so that a card from an earlier, empty list is not painted once projects
    // exist.
    m_emptyCard = {};
    const double left = padding;
    const double width = std::max(0.0, this->width() - 2 * padding);
    double y = padding + headerHeight() + spacing;
    if (m_projects.isEmpty()) {
        m_emptyCard = QRectF(left, y, width, emptyCardHeight(width));
        y = m_emptyCard.bottom() + 6 + spacing;
    }
    for (int i = 0; i < m_projects.size(); ++i) {
        m_items.append({ Kind::projectRow, i, QRectF(left, y, width, projectRowHeight) });
        // Rows repeat every 38 pixels. With a header height of 16 the first row is at 12 + 16 + 4
        // = 32, the next ones at 70 and 108, and y leaves the loop at 146.
        y += projectRowHeight + spacing;
    }
    y += 4;
    m_items.append({ Kind::allProjects, -1, QRectF(left, y, width, buttonHeight) });
    // Leaves room for the "RECENT CLIPS" header, which is no item of its own: paintEvent() derives
    // its place from the bottom of the "All projects" button with the same spacing + 14. Changing
    // one of the two sums alone would push the header into the first clip row or away from it.
    y += buttonHeight + spacing + 14 + headerHeight() + spacing;
    for (int i = 0; i < m_clips.size(); ++i) {
        m_items.append({ Kind::clipRow, i, QRectF(left, y, width, clipRowHeight) });
        y += clipRowHeight + spacing;
    }
    y += 2;
    // Font, width and line gap must equal those paintEvent() uses for the hint, or the button
    // below would overlap the text or drift from it.
    const double hintHeight = wrapped(dragHint, Theme::font(10.5), width - 24, 2);
    m_hint = QRectF(left + 12, y, width - 24, hintHeight);
    y = m_hint.bottom() + spacing + 4;
    m_items.append({ Kind::allClips, -1, QRectF(left, y, width, buttonHeight) });

    // The bottom column, from the bottom edge up.
    const double footHeight = QFontMetricsF(Theme::font(10.5)).height();
    // At its natural width: it may run into the padding, not past the border.
    m_footnote = QRectF(left + 12, height() - padding - footHeight, this->width() - 1 - left - 12, footHeight);
    // For a height of 700 and a footnote line of 14, the footnote starts at 674, settings at 630,
    // presets at 594 and the divider at 581.
    const double settingsTop = m_footnote.top() - 8 - entryHeight;
    m_items.append({ Kind::presets, -1, QRectF(left, settingsTop - entryHeight, width, entryHeight) });
    m_items.append({ Kind::settings, -1, QRectF(left, settingsTop, width, entryHeight) });
    m_divider = QRectF(left, settingsTop - entryHeight - 12 - 1, width, 1);

    QHash<QString, QRectF> notes;
    for (const Item &item : std::as_const(m_items)) {
        static const QHash<Kind, QString> names{ { Kind::allProjects, QStringLiteral("sidebar.projects") },
                                                 { Kind::allClips, QStringLiteral("sidebar.clips") },
                                                 { Kind::presets, QStringLiteral("sidebar.presets") },
                                                 { Kind::settings, QStringLiteral("sidebar.settings") } };
        // Project and clip rows have no name in the table and are skipped; without the test they
        // would all be entered under an empty key.
        if (names.contains(item.kind))
            notes.insert(names.value(item.kind), item.rect);
    }
    ShellNav::setNoteTargets(this, notes);

    QList<std::pair<QRectF, TipText>> tips;
    for (const Item &item : std::as_const(m_items)) {
        // Tips are made per item, not per kind, so three clip rows yield three entries with the
        // same text.
        if (const std::optional<TipText> tip = boardTip(item.kind))
            tips.append({ item.rect, *tip });
    }
    m_tips.set(tips);
}

int Sidebar::currentProjectRow() const
{
    const ProjectDocument *document = m_app.document();
    // A document may still be open while another pane shows; no row counts as current then.
    if (m_app.pane() != MainPane::editor || !document)
        return -1;
    for (int i = 0; i < m_projects.size(); ++i) {
        if (m_projects[i].bundle.url == document->bundle().url)
            return i;
    }
    // The open project need not be among the listed ones. Row indices start at 0, so paintEvent()
    // can compare them with -1 and highlight nothing.
    return -1;
}

QString Sidebar::dateText(const ClipEntry &entry) const
{
    // The field order is fixed by the pattern while the system locale supplies the month and AM/PM
    // texts: 15:05 on 3 February reads "Feb 3 · 3:05 PM" in English.
    return QLocale::system().toString(entry.clip.recordedAt.toLocalTime(), QStringLiteral("MMM d · h:mm AP"));
}

// Called while painting, so a picture is first requested when its row is drawn. A null image means
// there is no thumbnail or it has not arrived yet; the caller passes it on to Thumb::paint()
// either way.
QImage Sidebar::thumbnail(const ClipEntry &entry)
{
    const auto found = m_thumbnails.constFind(entry.id());
    if (found != m_thumbnails.cend())
        return *found;
    const std::optional<QString> url = entry.source.thumbnailURL();
    if (!url)
        return {};
    const double ratio = devicePixelRatioF();
    // Decoded off the GUI thread; the row repaints when the picture arrives.
    QImage image = ThumbnailCache::shared().image(*url, (thumbSize * ratio).toSize());
    // A null result is not stored, because a stored one would be found on the next paint and the
    // cache would not be asked again after its loaded signal.
    if (image.isNull())
        return {}; // asked again next time
    // Marks the pixel density: at a ratio of 2 the request is for 68 × 44 pixels, and an image of
    // that size then counts as 34 × 22.
    image.setDevicePixelRatio(ratio);
    m_thumbnails.insert(entry.id(), image);
    return image;
}

std::optional<TipText> Sidebar::boardTip(Kind kind)
{
    switch (kind) {
    case Kind::allProjects:
        return TipText{ QStringLiteral("All projects"), KeyNames::caps(QStringLiteral("⌘O")), {} };
    case Kind::allClips:
        return TipText{ QStringLiteral("All clips"), {}, {} };
    case Kind::clipRow:
        return TipText{ QStringLiteral("Drag onto the timeline"), {}, QStringLiteral("Adds this clip after the playhead") };
    default:
        return std::nullopt;
    }
}

// The pointer leads into m_items and is good only until the next relayout(). Points in the gaps
// between rows give nullptr.
const Sidebar::Item *Sidebar::itemAt(const QPointF &point) const
{
    for (const Item &item : m_items) {
        if (item.rect.contains(point))
            return &item;
    }
    return nullptr;
}

// Shared by mouse and keyboard. The item may be a reference into m_items, which a state change
// made here can rebuild, so it must not be read after the call in its case.
void Sidebar::activate(const Item &item)
{
    switch (item.kind) {
    case Kind::projectRow:
        m_app.open(m_projects.value(item.index).bundle);
        break;
    case Kind::allProjects:
        m_app.setPane(MainPane::projects);
        break;
    case Kind::allClips:
        m_app.setPane(MainPane::clips);
        break;
    case Kind::presets:
        ShellNav::openPresets(m_app);
        break;
    case Kind::settings:
        ShellNav::openSettings(m_app);
        break;
    case Kind::clipRow:
        break; // only dragged
    }
}

void Sidebar::mousePressEvent(QMouseEvent *event)
{
    // Cleared before the button test, so a press of another button or on an empty spot leaves no
    // earlier item armed.
    m_pressed = -1;
    if (event->button() != Qt::LeftButton)
        return;
    // Kept as an index, not a pointer, since m_items can be rebuilt before the release.
    if (const Item *item = itemAt(event->position()))
        m_pressed = int(item - m_items.constData());
    m_pressPoint = event->position();
}

void Sidebar::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed < 0 || !(event->buttons() & Qt::LeftButton))
        return;
    // value() tolerates an index past the end of a list that has shrunk: it gives a default Item,
    // whose kind is projectRow, and no drag starts.
    const Item item = m_items.value(m_pressed);
    if (item.kind != Kind::clipRow
        || (event->position() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    // Must come before exec(), which runs until the drop: with the press forgotten, later moves
    // cannot start a second drag and a release does not activate the row.
    m_pressed = -1;
    const ClipEntry entry = m_clips.value(item.index);
    auto *drag = new QDrag(this);
    drag->setMimeData(ClipDrag::mimeData(entry));
    drag->exec(Qt::CopyAction);
}

void Sidebar::mouseReleaseEvent(QMouseEvent *event)
{
    // Taken and cleared first so that each way out of this handler ends the press, including the
    // release of another button.
    const int pressed = m_pressed;
    m_pressed = -1;
    if (pressed < 0 || event->button() != Qt::LeftButton)
        return;
    const Item *item = itemAt(event->position());
    // Press and release have to meet on the same item; sliding off before letting go cancels the
    // click.
    if (item && int(item - m_items.constData()) == pressed)
        activate(*item);
}

void Sidebar::paintEvent(QPaintEvent *event)
{
    // The edit card and the toasts float over the column and repaint small parts of it on every edit:
    // rows outside the exposed part are not laid out again (their text costs far more than the fill).
    const QRectF exposed = QRectF(event->rect()).adjusted(-2, -2, 2, 2);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double ratio = devicePixelRatioF();
    const QRectF whole = rect();
    RoundedShape::fill(painter, whole, 14, background);

    const double width = std::max(0.0, this->width() - 2 * padding);
    drawHeader(painter, QRectF(padding, padding, width, headerHeight()), QStringLiteral("RECENT PROJECTS"));

    if (!m_emptyCard.isEmpty() && m_emptyCard.intersects(exposed)) {
        RoundedShape::fill(painter, m_emptyCard, 12, cardFill);
        RoundedShape::border(painter, m_emptyCard, 12, cardBorder);
        // The inset of 14 makes the text width m_emptyCard's width less 28, the width
        // emptyCardHeight() wrapped the body at.
        const QRectF inner = m_emptyCard.adjusted(14, 14, -14, -14);
        const QFont titleFont = Theme::font(13, QFont::DemiBold);
        const double titleHeight = std::max(15.0, QFontMetricsF(titleFont).height());
        painter.setFont(titleFont);
        painter.setPen(bright);
        // The 21 kept free on the right are the 15-pixel glyph and a gap of 6.
        painter.drawText(QRectF(inner.left(), inner.top(), inner.width() - 21, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         emptyTitle);
        // The panel glyph: a frame split in three columns, stroked 2/24 of its side.
        const QRectF glyph(inner.right() - 15, inner.top() + (titleHeight - 15) / 2, 15, 15);
        // One unit of a 24-unit grid, 0.625 pixels at a side of 15. The frame spans 3 to 21 across
        // and 4 to 20 down, and the lines at 7 and 17 cut it into columns of 4, 10 and 4 units.
        const double u = glyph.width() / 24;
        QPainterPath path = RoundedShape::path(QRectF(glyph.left() + 3 * u, glyph.top() + 4 * u, 18 * u, 16 * u), 2 * u);
        for (double x : { 7.0, 17.0 }) {
            path.moveTo(glyph.left() + x * u, glyph.top() + 4 * u);
            path.lineTo(glyph.left() + x * u, glyph.top() + 20 * u);
        }
        painter.strokePath(path, QPen(body, 2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setPen(body);
        wrapped(emptyBody, Theme::font(12), inner.width(), 2.5, &painter, QPointF(inner.left(), inner.top() + titleHeight + 8));
    }

    const int current = currentProjectRow();
    const QFont rowFont = Theme::font(13, QFont::Medium);
    for (const Item &item : std::as_const(m_items)) {
        if (!item.rect.intersects(exposed))
            continue;
        switch (item.kind) {
        case Kind::projectRow: {
            const bool highlighted = item.index == current;
            if (highlighted)
                RoundedShape::fill(painter, item.rect, 8, border);
            // Indexing without a check relies on refresh() replacing m_projects and rebuilding
            // m_items in one go, with no paint in between.
            drawEntry(painter, item.rect, 12, m_projects[item.index].name, QStringLiteral("film"), 13, rowFont,
                      highlighted ? Theme::text() : rowText, ratio);
            break;
        }
        case Kind::allProjects:
        case Kind::allClips: {
            RoundedShape::fill(painter, item.rect, 7, buttonFill);
            RoundedShape::border(painter, item.rect, 7, buttonBorder);
            ButtonLabel label{ item.kind == Kind::allProjects ? QStringLiteral("All projects") : QStringLiteral("All clips"),
                               LabelIcon::symbol(item.kind == Kind::allProjects ? QStringLiteral("square.grid.2x2")
                                                                                : QStringLiteral("film"),
                                                 11),
                               6 };
            TrailingIconLabelStyle::paint(painter, item.rect, label, Theme::font(11.5, QFont::DemiBold), bright);
            break;
        }
        case Kind::clipRow: {
            const ClipEntry &entry = m_clips[item.index];
            const QRectF inner = item.rect.adjusted(10, 0, -10, 0);
            const QRectF tile(inner.left(), inner.center().y() - thumbSize.height() / 2, thumbSize.width(),
                              thumbSize.height());
            // The rounded clip is meant for the picture alone; without save() and restore() it
            // would also cut off the date and duration drawn next.
            painter.save();
            painter.setClipPath(RoundedShape::path(tile, 4));
            Thumb::paint(painter, tile, thumbnail(entry));
            painter.restore();
            const double textLeft = tile.right() + 8;
            const QFont dateFont = Theme::font(12);
            const QFont durationFont = Theme::font(10.5, QFont::Normal, true);
            const double dateHeight = QFontMetricsF(dateFont).height();
            const double durationHeight = QFontMetricsF(durationFont).height();
            // Centres both text lines and the 1-pixel gap as one block: heights of 15 and 13 make
            // 29, which starts 3.5 below the top of a 36-pixel row.
            const double top = inner.center().y() - (dateHeight + 1 + durationHeight) / 2;
            const QRectF textRect(textLeft, top, inner.right() - textLeft, dateHeight);
            painter.setFont(dateFont);
            painter.setPen(rowText);
            painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetricsF(dateFont).elidedText(dateText(entry), Qt::ElideRight, textRect.width()));
            painter.setFont(durationFont);
            painter.setPen(muted);
            painter.drawText(QRectF(textLeft, textRect.bottom() + 1, textRect.width(), durationHeight),
                             Qt::AlignLeft | Qt::AlignVCenter, sidebarDurationText(entry.duration()));
            break;
        }
        case Kind::presets:
        case Kind::settings:
            drawEntry(painter, item.rect, 12, item.kind == Kind::presets ? QStringLiteral("Presets") : QStringLiteral("Settings"),
                      item.kind == Kind::presets ? QStringLiteral("paintpalette") : QStringLiteral("gearshape"), 13, rowFont,
                      rowText, ratio);
            break;
        }
    }

    // "RECENT CLIPS" sits 14 below the "All projects" button.
    for (const Item &item : std::as_const(m_items)) {
        if (item.kind == Kind::allProjects)
            drawHeader(painter, QRectF(padding, item.rect.bottom() + spacing + 14, width, headerHeight()),
                       QStringLiteral("RECENT CLIPS"));
    }
    // wrapped() sets no colour itself, and the text layout draws with the painter's current pen,
    // so it is set here first.
    painter.setPen(muted);
    if (m_hint.intersects(exposed))
        wrapped(dragHint, Theme::font(10.5), m_hint.width(), 2, &painter, m_hint.topLeft());

    painter.fillRect(m_divider, border);
    painter.setFont(Theme::font(10.5));
    painter.setPen(muted);
    painter.drawText(m_footnote, Qt::AlignLeft | Qt::AlignVCenter, footnote);

    // Drawn last so that no row or text painted before it covers the outline.
    RoundedShape::border(painter, whole, 14, border);
}

} // namespace corvelle
