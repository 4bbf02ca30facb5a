/*
 * Builds the two source choosers of the setup: a grid of displays and a searchable grid of
 * windows, both with thumbnails. RecordingController and its thumbnails signal a change, rebuild
 * copies the current lists into reused cells, and refreshSelection marks the cell whose id the
 * controller holds. A click only sets the id on the controller; the mark follows from the
 * controller's change signal. SourceGrid measures and places the cells, SourceCell paints one
 * source, and the SourcePickers functions do the filtering and the texts without touching a
 * widget.
 */
#include "app/setup/source_pickers.h"

#include "app/recording/recording_controller.h"
#include "app/recording/source_thumbnails.h"
#include "app/setup/setup_text.h"
#include "app/ui/focus_ring.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvelle {

namespace {
const QColor tileBackground(23, 23, 28);
const QColor cellFill(27, 27, 33);
const QColor cellFillSelected(42, 36, 64);
const QColor cellBorder(44, 44, 53);
const QColor searchFill(28, 28, 34);
const QColor titleColor(160, 160, 173);
const QColor countColor(122, 122, 134);
const QColor magnifierColor(106, 106, 118);
const QColor nameColor(244, 244, 246);
const QColor subtitleColor(154, 154, 166);
// Serves as the gap between columns and between rows. It is a double so that halving the remaining
// width keeps its fraction until it is floored.
constexpr double columnGap = 10;
constexpr double tileAspect = 1.6;

// Both heightForWidth and paintEvent take their metrics from this font and subtitleFont, so the
// measured rows match the painted ones.
QFont nameFont()
{
    return Theme::font(11.5, QFont::DemiBold);
}
QFont subtitleFont()
{
    return Theme::font(11);
}

// Moves two indexes inward over blanks and cuts once: "  Notes\t" has 8 characters, begin stops at
// 2 and end at 7, which gives "notes". Other white space, such as a line break, stays. For blank
// text begin meets end and the result is empty, which filtered takes as no search.
QString trimmedQuery(const QString &query)
{
    int begin = 0, end = int(query.size());
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(query[begin]))
        ++begin;
    while (end > begin && blank(query[end - 1]))
        --end;
    return query.mid(begin, end - begin).toLower();
}

// The header row of a picker: the title at the left, the count at the right.
QWidget *headerRow(const QString &title, SetupText **count, QWidget *parent)
{
    // The row owns both labels. The count starts empty and is handed back through `count`, so the
    // caller can set its text on every rebuild; the pointer is good as long as the row lives.
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SetupText(title, Theme::font(13, QFont::Medium), titleColor, row));
    layout->addStretch(1);
    *count = new SetupText(QString(), Theme::font(11), countColor, row);
    layout->addWidget(*count);
    return row;
}

// A centred message that takes the place of an empty grid; the minimum height keeps the picker
// from collapsing to one line of text.
SetupText *emptyBox(int minHeight, QWidget *parent)
{
    auto *text = new SetupText(QString(), Theme::font(12), countColor, parent);
    text->setAlignment(Qt::AlignCenter);
    text->setMinimumTextHeight(minHeight);
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return text;
}

// The search box: the plain field on the rounded fill, the magnifying glass after it.
class SearchBox : public QWidget {
public:
    explicit SearchBox(QWidget *parent)
        : QWidget(parent)
        , m_field(new QLineEdit(this))
    {
        setFixedHeight(30);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_field->setFrame(false);
        m_field->setPlaceholderText(QStringLiteral("Search windows"));
        m_field->setFont(Theme::font(12));
        // The native focus ring is turned off because FocusRing draws one round the whole box.
        m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
        QPalette palette = m_field->palette();
        // The field's own background is transparent so that the rounded fill painted by the box
        // shows through.
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, Qt::white);
        palette.setColor(QPalette::PlaceholderText, countColor);
        m_field->setPalette(palette);
        m_field->setStyleSheet(QStringLiteral("background: transparent; border: none; color: white;"));
        // Tab's ring goes round the whole box, not the bare text inside it.
        FocusRing::Shape ring;
        ring.frame = this;
        ring.radius = 8;
        FocusRing::setShape(m_field, ring);
    }
    QLineEdit *field() const { return m_field; }

protected:
    // Leaves 10 px at each end, 11 for the glass and 8 between text and glass. At width 300 the
    // field covers x 10 to 271 and the glass 279 to 290; paintEvent uses the same numbers, so
    // change both together.
    void resizeEvent(QResizeEvent *) override { m_field->setGeometry(10, 0, width() - 20 - 11 - 8, height()); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        RoundedShape::fill(painter, rect(), 8, searchFill);
        RoundedShape::border(painter, rect(), 8, cellBorder);
        // Drawn at the screen's pixel ratio to stay sharp; if no image comes back, the box simply
        // has no glass.
        const QImage glass = Symbols::image(QStringLiteral("magnifyingglass"), 11, magnifierColor, devicePixelRatioF());
        if (!glass.isNull())
            painter.drawImage(QRectF(width() - 10 - 11, (height() - 11) / 2.0, 11, 11), glass);
    }

private:
    QLineEdit *m_field;
};

} // namespace

namespace SourcePickers {

// Matches a plain substring in either text, ignoring case, and keeps the order of the input.
QList<WindowOption> filtered(const QList<WindowOption> &windows, const QString &query)
{
    const QString q = trimmedQuery(query);
    if (q.isEmpty())
        return windows;
    QList<WindowOption> result;
    for (const WindowOption &w : windows)
        if (w.app.toLower().contains(q) || w.title.toLower().contains(q))
            result.append(w);
    return result;
}

// Tests the raw query while filtered trims it, so a single space typed with 7 windows open gives
// "7 of 7 open".
QString countText(const QList<WindowOption> &windows, const QString &query)
{
    if (!query.isEmpty())
        return QString::number(filtered(windows, query).size()) + QStringLiteral(" of ") + QString::number(windows.size())
            + QStringLiteral(" open");
    return QString::number(windows.size()) + QStringLiteral(" open · live previews");
}

// The missing permission comes first, because without it neither opening a window nor changing the
// search would help. The query is quoted as typed, untrimmed.
QString emptyText(bool screenAllowed, const QString &query)
{
    if (!screenAllowed)
        return QStringLiteral("Allow Screen Recording to see your windows.");
    if (query.isEmpty())
        return QStringLiteral("No windows found. Open one, then click Refresh.");
    return QStringLiteral("No window matches “") + query + QStringLiteral("”.");
}

QString displayCountText(int displays)
{
    return QString::number(displays) + QStringLiteral(" connected · live previews");
}

QString displaySubtitle(const Size &size)
{
    return QString::number(qint64(size.width)) + QStringLiteral(" × ") + QString::number(qint64(size.height));
}

} // namespace SourcePickers

// The height follows from the width, since the tile keeps its aspect; the vertical policy is Fixed
// so that a layout does not stretch it.
SourceCell::SourceCell(QWidget *parent)
    : QAbstractButton(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
    FocusRing::setRadius(this, 10);
}

// Replaces what is shown but leaves the selection alone; callers set that separately. The
// accessible name joins both texts, because the painted ones are not visible to a screen reader.
void SourceCell::setContent(const QImage &image, const QImage &icon, const QString &name, const QString &subtitle)
{
    m_image = image;
    m_icon = icon;
    m_name = name;
    m_subtitle = subtitle;
    setAccessibleName(name + QStringLiteral(", ") + subtitle);
    update();
}

void SourceCell::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

// Gives 5 when selected and 7 otherwise, so selecting a cell makes its tile 4 px wider.
double SourceCell::inset() const
{
    // The label's inset plus the frame's outer inset.
    return m_selected ? 5 + 0 : 6 + 1;
}

// An unselected cell 200 px wide has its tile at (7, 7), 186 × 116.25. The width is held at zero
// or more, so a cell narrower than its insets gets an empty tile and not a negative one.
QRectF SourceCell::tileRect() const
{
    const double w = std::max(0.0, width() - 2 * inset());
    return { inset(), inset(), w, w / tileAspect };
}

// Adds up what paintEvent draws from top to bottom: inset, tile, 6, name row, 6, subtitle, inset.
// Unselected at width 200 that is 14 + 116.25 + 12 = 142.25 plus the two text rows, rounded up so
// the last row is not cut. Spacing changed here must change in paintEvent too.
int SourceCell::heightForWidth(int width) const
{
    const double tile = std::max(0.0, width - 2 * inset()) / tileAspect;
    const double nameRow = std::max(m_icon.isNull() ? 0.0 : 16.0, QFontMetricsF(nameFont()).height());
    return int(std::ceil(2 * inset() + tile + 6 + nameRow + 6 + QFontMetricsF(subtitleFont()).height()));
}

QSize SourceCell::sizeHint() const
{
    return { 200, heightForWidth(200) };
}

void SourceCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // An unselected frame is drawn 1 px inside the cell, a selected one fills it; inset() counts
    // the same pixel.
    const double outer = m_selected ? 0 : 1;
    const QRectF frame = QRectF(rect()).adjusted(outer, outer, -outer, -outer);
    RoundedShape::fill(painter, frame, 10, m_selected ? cellFillSelected : cellFill);

    const QRectF tile = tileRect();
    // The clip to the rounded tile must end before the texts, which lie below the tile; restore()
    // removes it.
    painter.save();
    painter.setClipPath(RoundedShape::path(tile, 6));
    painter.fillRect(tile, tileBackground);
    if (!m_image.isNull()) {
        // Fill the tile, aspect kept, overflow cropped.
        const double scale = std::max(tile.width() / m_image.width(), tile.height() / m_image.height());
        const QSizeF drawn(m_image.width() * scale, m_image.height() * scale);
        painter.drawImage(QRectF(tile.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), m_image);
    } else if (!m_icon.isNull()) {
        painter.setOpacity(0.5);
        painter.drawImage(QRectF(tile.center() - QPointF(16, 16), QSizeF(32, 32)), m_icon);
        painter.setOpacity(1);
    }
    painter.restore();
    if (m_selected) {
        // A 20-px circle, 6 px in from the tile's top right corner, painted over the thumbnail.
        const QRectF badge(tile.right() - 6 - 20, tile.top() + 6, 20, 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::accent());
        painter.drawEllipse(badge);
        const QImage check = Symbols::image(QStringLiteral("checkmark"), 10, Qt::white, devicePixelRatioF());
        if (!check.isNull())
            painter.drawImage(QRectF(badge.center() - QPointF(5, 5), QSizeF(10, 10)), check);
    }

    const QFontMetricsF nameMetrics(nameFont());
    // The row is as high as the taller of icon and text, the same rule as in heightForWidth; the
    // icon and the name are each centred in it.
    const double nameRow = std::max(m_icon.isNull() ? 0.0 : 16.0, nameMetrics.height());
    double x = tile.left();
    const double y = tile.bottom() + 6;
    if (!m_icon.isNull()) {
        painter.drawImage(QRectF(x, y + (nameRow - 16) / 2, 16, 16), m_icon);
        x += 16 + 6;
    }
    painter.setFont(nameFont());
    painter.setPen(nameColor);
    // The icon and its gap have already moved x by 22, so a name beside an icon is elided that
    // much earlier.
    const double nameWidth = tile.right() - x;
    painter.drawText(QRectF(x, y, nameWidth, nameRow), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        nameMetrics.elidedText(m_name, Qt::ElideRight, nameWidth));
    const QFontMetricsF subMetrics(subtitleFont());
    painter.setFont(subtitleFont());
    painter.setPen(subtitleColor);
    const QString subtitle = m_subtitle.isEmpty() ? QStringLiteral(" ") : m_subtitle;
    painter.drawText(QRectF(tile.left(), y + nameRow + 6, tile.width(), subMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, subMetrics.elidedText(subtitle, Qt::ElideRight, tile.width()));

    if (m_selected)
        RoundedShape::border(painter, frame, 10, Theme::accent(), 2);
    else
        RoundedShape::border(painter, frame, 10, cellBorder, 1);
}

SourceGrid::SourceGrid(QWidget *parent)
    : QWidget(parent)
{
    // The picker's vertical layout gets the grid's height from heightForWidth, so it has to agree
    // with what place() lays out.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The cell list only grows: going from 5 to 2 hides three cells and keeps them for later, so
// pointers from cell() stay valid while the grid lives.
void SourceGrid::setCount(int count)
{
    while (m_cells.size() < count)
        m_cells.append(new SourceCell(this));
    m_count = count;
    for (int i = 0; i < m_cells.size(); ++i)
        m_cells[i]->setVisible(i < count);
    // Placed at once, because a new count need not change the grid's size and so may bring no
    // resize event; updateGeometry then tells the parent layout that the height may differ.
    place();
    updateGeometry();
}

// Takes the taller cell of each row and puts the gap between rows only, not after the last. Five
// cells make three rows and two gaps, the last row holding one cell; no cells give 0.
int SourceGrid::heightForWidth(int width) const
{
    const int columnWidth = int(std::floor((width - columnGap) / 2));
    int height = 0;
    for (int row = 0; row * 2 < m_count; ++row) {
        int rowHeight = 0;
        for (int i = row * 2; i < std::min(m_count, row * 2 + 2); ++i)
            rowHeight = std::max(rowHeight, m_cells[i]->heightForWidth(columnWidth));
        height += rowHeight + (row > 0 ? int(columnGap) : 0);
    }
    return height;
}

QSize SourceGrid::sizeHint() const
{
    return { 452, heightForWidth(452) };
}

void SourceGrid::resizeEvent(QResizeEvent *)
{
    place();
}

// Each row is measured first and placed second, so both of its cells get the height of the taller
// one. At width 452 the columns are 221 px wide and the second begins at x 231.
void SourceGrid::place()
{
    const int columnWidth = int(std::floor((width() - columnGap) / 2));
    int y = 0;
    for (int row = 0; row * 2 < m_count; ++row) {
        int rowHeight = 0;
        for (int i = row * 2; i < std::min(m_count, row * 2 + 2); ++i)
            rowHeight = std::max(rowHeight, m_cells[i]->heightForWidth(columnWidth));
        for (int i = row * 2; i < std::min(m_count, row * 2 + 2); ++i)
            m_cells[i]->setGeometry((i % 2) * (columnWidth + int(columnGap)), y, columnWidth, rowHeight);
        y += rowHeight + int(columnGap);
    }
}

DisplayPickerGrid::DisplayPickerGrid(RecordingController &rec, QWidget *parent)
    : QWidget(parent)
    , m_rec(rec)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(headerRow(QStringLiteral("Display"), &m_count, this));
    m_grid = new SourceGrid(this);
    layout->addWidget(m_grid);
    m_empty = emptyBox(60, this);
    m_empty->setText(QStringLiteral("Allow Screen Recording to see your displays."));
    layout->addWidget(m_empty);
    // A new list or new thumbnails need the cells refilled; a new id only moves the mark.
    connect(&rec, &RecordingController::displaysChanged, this, &DisplayPickerGrid::rebuild);
    connect(&rec, &RecordingController::displayIDChanged, this, &DisplayPickerGrid::refreshSelection);
    connect(&rec.thumbs(), &SourceThumbnails::displaysChanged, this, &DisplayPickerGrid::rebuild);
    rebuild();
}

QString DisplayPickerGrid::countText() const
{
    return m_count->text();
}

// Asks isHidden and not isVisible, so the answer is right even while the picker's window is not on
// screen.
bool DisplayPickerGrid::showsEmptyText() const
{
    return !m_empty->isHidden();
}

void DisplayPickerGrid::rebuild()
{
    const QList<DisplayOption> &displays = m_rec.displays();
    m_count->setText(SourcePickers::displayCountText(int(displays.size())));
    m_empty->setVisible(displays.isEmpty());
    m_grid->setVisible(!displays.isEmpty());
    // Must come before the loop, since cell() returns null for an index that has no cell yet.
    m_grid->setCount(int(displays.size()));
    for (int i = 0; i < displays.size(); ++i) {
        const DisplayOption &d = displays[i];
        SourceCell *cell = m_grid->cell(i);
        cell->setContent(m_rec.thumbs().displays().value(d.id), QImage(), d.name, SourcePickers::displaySubtitle(d.size));
        // Cells are reused, so the earlier click connection has to go first; otherwise one click
        // would also set the id the cell had before.
        cell->disconnect(this);
        // Copied because `d` refers into the controller's list, which can change before the click
        // comes.
        const std::uint32_t id = d.id;
        connect(cell, &QAbstractButton::clicked, this, [this, id] { m_rec.setDisplayID(id); });
    }
    refreshSelection();
}

// Stops at the shorter of grid and list, as the controller's list may already differ from the one
// the cells were built from.
void DisplayPickerGrid::refreshSelection()
{
    const QList<DisplayOption> &displays = m_rec.displays();
    for (int i = 0; i < m_grid->count() && i < displays.size(); ++i)
        m_grid->cell(i)->setSelected(displays[i].id == m_rec.displayID());
}

WindowPickerGrid::WindowPickerGrid(RecordingController &rec, QWidget *parent)
    : QWidget(parent)
    , m_rec(rec)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(headerRow(QStringLiteral("Window"), &m_count, this));
    auto *box = new SearchBox(this);
    m_searchBox = box;
    m_search = box->field();
    layout->addWidget(box);
    m_grid = new SourceGrid(this);
    layout->addWidget(m_grid);
    m_empty = emptyBox(80, this);
    layout->addWidget(m_empty);
    layout->addWidget(new SetupText(QStringLiteral("The desktop and Wendlow are left out."), Theme::font(11), countColor, this));
    // Typing runs the same rebuild as a new window list, so the search filters at each keystroke.
    connect(m_search, &QLineEdit::textChanged, this, &WindowPickerGrid::rebuild);
    connect(&rec, &RecordingController::windowsChanged, this, &WindowPickerGrid::rebuild);
    connect(&rec, &RecordingController::windowIDChanged, this, &WindowPickerGrid::refreshSelection);
    connect(&rec.thumbs(), &SourceThumbnails::windowsChanged, this, &WindowPickerGrid::rebuild);
    rebuild();
}

void WindowPickerGrid::setScreenAllowed(bool allowed)
{
    if (m_screenAllowed == allowed)
        return;
    m_screenAllowed = allowed;
    rebuild();
}

QString WindowPickerGrid::countText() const
{
    return m_count->text();
}

QString WindowPickerGrid::emptyText() const
{
    return m_empty->text();
}

bool WindowPickerGrid::showsEmptyText() const
{
    return !m_empty->isHidden();
}

// The filtered list is kept in m_shown so that cell i and entry i are the same window when
// refreshSelection runs later. The empty text is set even while hidden, so emptyText() is up to
// date either way.
void WindowPickerGrid::rebuild()
{
    const QString query = m_search->text();
    m_shown = SourcePickers::filtered(m_rec.windows(), query);
    m_count->setText(SourcePickers::countText(m_rec.windows(), query));
    m_empty->setText(SourcePickers::emptyText(m_screenAllowed, query));
    m_empty->setVisible(m_shown.isEmpty());
    m_grid->setVisible(!m_shown.isEmpty());
    m_grid->setCount(int(m_shown.size()));
    for (int i = 0; i < m_shown.size(); ++i) {
        const WindowOption &w = m_shown[i];
        SourceCell *cell = m_grid->cell(i);
        cell->setContent(m_rec.thumbs().windows().value(w.id), m_rec.appIcon(w.pid, w.bundleID), w.app, w.title);
        cell->disconnect(this);
        const std::uint32_t id = w.id;
        connect(cell, &QAbstractButton::clicked, this, [this, id] { m_rec.setWindowID(id); });
    }
    refreshSelection();
}

// With no window chosen, no cell is marked. A chosen window that the search leaves out keeps its
// id in the controller and is marked again once it is listed.
void WindowPickerGrid::refreshSelection()
{
    for (int i = 0; i < m_grid->count() && i < m_shown.size(); ++i)
        m_grid->cell(i)->setSelected(m_rec.windowID() && *m_rec.windowID() == m_shown[i].id);
}

} // namespace corvelle
