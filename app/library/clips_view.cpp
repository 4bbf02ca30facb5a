/*
 * Paints the library's clips as cards or rows, hangs the popups of their buttons under the tile,
 * and wraps them in a pane with filter, search, sort and layout controls. The controls and tile
 * buttons write to the shared LibraryUIState, whose change signals come back to
 * ClipsView::refresh, which filters the clips and hands them to ClipCanvas::setEntries, and to
 * syncPopup, which makes the popups match the open ids. Painting, hit tests and popup placement
 * share the same rectangle methods. Tiles must be laid out before popups are placed, because a
 * popup's position is read from its tile.
 */
#include "app/library/clips_view.h"

#include "app/library/clip_popups.h"
#include "app/library/library_chrome.h"
#include "app/library/library_filters.h"
#include "app/library/transcript_index.h"
#include "app/ui/key_names.h"
#include "app/ui/lib_button_style.h"
#include "app/ui/lib_controls.h"
#include "app/ui/lib_empty_card.h"
#include "app/ui/lib_palette.h"
#include "app/ui/lib_search_field.h"
#include "app/ui/popup_surface.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/styled_button.h"
#include "app/ui/theme.h"
#include "app/ui/thumbnail_cache.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace corvelle {

namespace {

// The 36-px list thumbnail plus this padding above and below gives the 52-px row: 8 + 36 + 8.
constexpr double pad = 8;
constexpr double listHeight = 52;
constexpr double buttonHeight = 28;

// The three text fonts are used both to measure a card in tileHeight and to paint it, so both must
// take them from here.
QFont nameFont()
{
    return Theme::font(12.5, QFont::DemiBold);
}
QFont subtitleFont()
{
    return Theme::font(11.5);
}
QFont membershipFont()
{
    return Theme::font(11);
}
// Rounded up to whole pixels, so a font height of 14.3 takes 15 and stacked lines don't overlap.
double lineHeight(const QFont &font)
{
    return std::ceil(QFontMetricsF(font).height());
}

ButtonLabel buttonLabel(ClipCanvas::Button button)
{
    return button == ClipCanvas::Button::replace
        ? ButtonLabel { QStringLiteral("Replace"),
              LabelIcon::symbol(QStringLiteral("arrow.triangle.2.circlepath"), 12), 6 }
        : ButtonLabel { QStringLiteral("Add to project"), LabelIcon::symbol(QStringLiteral("plus"), 12), 6 };
}

// Measured with both style flags false, while paintTile sets the second one for an open popup. The
// width therefore stays the same when a popup opens and the neighbouring button doesn't shift.
double buttonWidth(ClipCanvas::Button button)
{
    const LibButtonStyle style(false, false, buttonHeight, 12);
    return std::ceil(
        style.frameSize(TrailingIconLabelStyle::size(buttonLabel(button), style.font())).width());
}

} // namespace

// --- ClipCanvas

ClipCanvas::ClipCanvas(AppState &app, QWidget *parent)
    : TileCanvas(parent)
    , m_app(app)
    , m_ui(app.libraryUI())
{
    // A click on the tiles takes the focus, so a rename field elsewhere loses it and commits.
    setFocusPolicy(Qt::ClickFocus);
    // A thumbnail can arrive after the tile was painted without it, so each load repaints the
    // whole canvas, whichever file it was for.
    connect(&ThumbnailCache::shared(), &ThumbnailCache::loaded, this, qOverload<>(&QWidget::update));
    // The popup is placed first, so the room it needs below the last tile is already requested
    // when the canvas scrolls to the clip. Closing leaves the scroll position alone.
    connect(&m_ui, &LibraryUIState::replaceOpenChanged, this, [this] {
        syncPopup();
        if (const std::optional<QUuid> id = m_ui.replaceOpen())
            scrollToTile(indexOf(*id));
    });
    connect(&m_ui, &LibraryUIState::addOpenChanged, this, [this] {
        syncPopup();
        if (const std::optional<QUuid> id = m_ui.addOpen())
            scrollToTile(indexOf(*id));
    });
}

// Hover is dropped because it holds an index into the old list. The tiles are set before
// syncPopup, which looks up the open clip in the new entries and reads its tile's rectangle.
void ClipCanvas::setEntries(const QList<ClipEntry> &entries, bool asList)
{
    m_entries = entries;
    m_hover = {};
    setTiles(int(m_entries.size()), asList);
    syncPopup();
}

// A linear search by id, with -1 for a clip that isn't among the current entries, for example one
// the filter hides. Ids outlast a change of entries; indexes don't.
int ClipCanvas::indexOf(const QUuid &clip) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].clip.id == clip)
            return i;
    }
    return -1;
}

// The card's sum follows paintTile from top to bottom: thumbnail, 7, name, 3, subtitle, 3,
// membership, 7, button. At a width of 256 the thumbnail is 240 by 135, and the card is 199 px
// plus the three line heights. A gap changed here must change in paintTile too, or the text runs
// into the buttons, which are placed from the bottom.
double ClipCanvas::tileHeight(bool list, double width) const
{
    if (list)
        return listHeight;
    return pad + (width - 2 * pad) * 9 / 16 + 7 + lineHeight(nameFont()) + 3 + lineHeight(subtitleFont()) + 3
        + lineHeight(membershipFont()) + 7 + buttonHeight + pad;
}

QRectF ClipCanvas::thumbRect(int index) const
{
    const QRectF tile = tileRect(index);
    if (tile.isNull())
        return {};
    // Half of 36 is taken off the centre, so the row's thumbnail sits in the middle of its height.
    if (asList())
        return QRectF(tile.left() + pad, tile.center().y() - 18, 64, 36);
    const double w = tile.width() - 2 * pad;
    return QRectF(tile.left() + pad, tile.top() + pad, w, w * 9 / 16);
}

// Returns a null rectangle for a button the tile doesn't have, which painting skips and buttonAt
// can't hit. Both button widths are worked out for either button, since the position of one
// depends on the other.
QRectF ClipCanvas::buttonRect(int index, Button button) const
{
    // The null check comes before m_entries is indexed.
    const QRectF tile = tileRect(index);
    if (tile.isNull())
        return {};
    const bool hasReplace = !m_entries[index].isUnused();
    if (button == Button::replace && !hasReplace)
        return {};
    const double replaceWidth = hasReplace ? buttonWidth(Button::replace) : 0;
    const double addWidth = buttonWidth(Button::add);
    double left;
    double top;
    if (asList()) {
        // In a row the buttons are packed against the right edge. With a right edge of 600, widths
        // of 90 and 120 give 600 - 8 - 120 - 96 = 376 for Replace and 472 for Add, which ends at
        // 592. An unused clip has only Add, at the same 472.
        left = tile.right() - pad - addWidth - (hasReplace ? replaceWidth + 6 : 0);
        top = tile.center().y() - buttonHeight / 2;
    } else {
        left = tile.left() + pad;
        top = tile.bottom() - pad - buttonHeight;
    }
    if (button == Button::replace)
        return QRectF(left, top, replaceWidth, buttonHeight);
    return QRectF(left + (hasReplace ? replaceWidth + 6 : 0), top, addWidth, buttonHeight);
}

// An id compared with an empty optional is false, so a closed popup marks no tile. An index out of
// range counts as not open.
bool ClipCanvas::isOpen(int index) const
{
    if (index < 0 || index >= m_entries.size())
        return false;
    const QUuid id = m_entries[index].clip.id;
    return m_ui.replaceOpen() == id || m_ui.addOpen() == id;
}

void ClipCanvas::paintTile(QPainter &painter, int index, const QRectF &tile)
{
    const ClipEntry &entry = m_entries[index];
    RoundedShape::fill(painter, tile, 10, LibPalette::card());
    RoundedShape::border(
        painter, tile, 10, isOpen(index) ? LibPalette::cardStrokeActive() : LibPalette::cardStroke());

    // The thumbnail is requested for the painted size and the screen's pixel ratio. A source
    // without a thumbnail URL passes an empty path.
    const QRectF thumb = thumbRect(index);
    const QString path = entry.source.thumbnailURL().value_or(QString());
    LibraryChrome::paintThumbArea(
        painter, thumb, asList() ? 6 : 8, LibraryChrome::thumbnailFor(path, thumb, devicePixelRatioF()));

    const QString subtitle = clipSubtitle(entry.clip.recordedAt, entry.clip.duration);
    const QString membership = LibraryFilters::membershipText(entry);
    const QColor membershipColor = entry.isUnused() ? LibPalette::textFaint() : LibPalette::accentText();
    const double nameH = lineHeight(nameFont());
    const double memberH = lineHeight(membershipFont());
    if (asList()) {
        // Rounded up with one more pixel, so the subtitle has a little slack in its own rectangle.
        const double subtitleWidth = std::ceil(QFontMetricsF(subtitleFont()).horizontalAdvance(subtitle)) + 1;
        // An unused clip has a null Replace rectangle, whose left edge is 0, so the leftmost
        // button must be picked by use.
        const double buttonsLeft = buttonRect(index, entry.isUnused() ? Button::add : Button::replace).left();
        const QRectF subtitleRect(buttonsLeft - 6 - subtitleWidth, tile.top(), subtitleWidth, tile.height());
        const double textLeft = thumb.right() + 12;
        // The name and membership get what is left between the thumbnail and the subtitle. With
        // the tile at 0, buttons from 472 and a subtitle of 100, the subtitle starts at 366, the
        // text at 84, and 270 px remain. A narrow row gives 0 instead of a negative width.
        const double textWidth = std::max(0.0, subtitleRect.left() - 12 - textLeft);
        const double top = tile.center().y() - (nameH + 2 + memberH) / 2;
        LibraryChrome::drawLine(painter, QRectF(textLeft, top, textWidth, nameH), entry.name, nameFont(),
            LibPalette::primaryText());
        LibraryChrome::drawLine(painter, QRectF(textLeft, top + nameH + 2, textWidth, memberH), membership,
            membershipFont(), membershipColor);
        LibraryChrome::drawLine(painter, subtitleRect, subtitle, subtitleFont(), LibPalette::textMuted());
    } else {
        // Card text is inset 2 px more than the thumbnail on both sides.
        const double left = tile.left() + pad + 2;
        const double width = tile.width() - 2 * pad - 4;
        double y = thumb.bottom() + 7;
        LibraryChrome::drawLine(
            painter, QRectF(left, y, width, nameH), entry.name, nameFont(), LibPalette::primaryText());
        y += nameH + 3;
        LibraryChrome::drawLine(painter, QRectF(left, y, width, lineHeight(subtitleFont())), subtitle,
            subtitleFont(), LibPalette::textMuted());
        y += lineHeight(subtitleFont()) + 3;
        LibraryChrome::drawLine(
            painter, QRectF(left, y, width, memberH), membership, membershipFont(), membershipColor);
    }

    for (Button button : { Button::replace, Button::add }) {
        const QRectF frame = buttonRect(index, button);
        if (frame.isNull())
            continue;
        const bool active = button == Button::replace ? m_ui.replaceOpen() == entry.clip.id
                                                      : m_ui.addOpen() == entry.clip.id;
        const LibButtonStyle style(false, active, buttonHeight, 12);
        ButtonState state;
        // A button looks pressed only while the pointer is still over it. Dragging off removes the
        // look but keeps m_pressed, so coming back before the release restores it.
        state.hovered = m_hover == Hit { index, button };
        state.pressed = m_pressed == Hit { index, button } && state.hovered;
        // Saved and restored around each button so its opacity doesn't carry over to the next one.
        painter.save();
        painter.setOpacity(style.opacity(state));
        style.paintChrome(painter, frame, state);
        TrailingIconLabelStyle::paint(
            painter, frame, buttonLabel(button), style.font(), style.foreground(state));
        painter.restore();
    }
}

// A miss is the default Hit, so any two misses compare equal and moving between them causes no
// repaint.
ClipCanvas::Hit ClipCanvas::buttonAt(const QPointF &pos) const
{
    const int index = tileAt(pos);
    if (index < 0)
        return {};
    for (Button button : { Button::replace, Button::add }) {
        if (buttonRect(index, button).contains(pos))
            return { index, button };
    }
    return {};
}

// Tooltips are handled here because the buttons are painted and not widgets. The button's
// rectangle is passed along so the tip goes away once the pointer leaves it.
bool ClipCanvas::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const Hit hit = buttonAt(help->pos());
        if (hit.index >= 0) {
            QToolTip::showText(help->globalPos(),
                hit.button == Button::replace
                    ? QStringLiteral("Swap this clip for another in the projects that use it")
                    : QStringLiteral("Put this clip at the end of another project"),
                this, buttonRect(hit.index, hit.button).toRect());
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return TileCanvas::event(event);
}

void ClipCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const Hit hit = buttonAt(event->position());
    if (!(hit == m_hover)) {
        m_hover = hit;
        update();
    }
    TileCanvas::mouseMoveEvent(event);
}

void ClipCanvas::leaveEvent(QEvent *event)
{
    m_hover = {};
    update();
    TileCanvas::leaveEvent(event);
}

// A press away from the buttons closes the popups at once. A press on a button leaves them open,
// because closing here would make the release find the popup closed and open it again instead of
// toggling it.
void ClipCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Hit hit = buttonAt(event->position());
    if (hit.index < 0) {
        m_ui.closePopups();
        return;
    }
    m_pressed = hit;
    update();
}

void ClipCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    // Taken and cleared in one step, so no path through the release leaves a button pressed.
    const Hit pressed = std::exchange(m_pressed, Hit {});
    update();
    // A click counts only when the release lands on the same button of the same tile as the press.
    if (event->button() != Qt::LeftButton || pressed.index < 0 || !(buttonAt(event->position()) == pressed))
        return;
    if (pressed.button == Button::replace)
        pressReplace(pressed.index);
    else
        pressAdd(pressed.index);
}

// Toggles the replace popup. An unused clip is refused, as no project uses it and buttonRect gives
// it no Replace button.
void ClipCanvas::pressReplace(int index)
{
    if (index < 0 || index >= m_entries.size() || m_entries[index].isUnused())
        return;
    const QUuid id = m_entries[index].clip.id;
    // Must be read before closePopups, which would wipe the answer.
    const bool wasOpen = m_ui.replaceOpen() == id;
    m_ui.closePopups();
    if (wasOpen)
        return;
    // The ticks are reset before the id is set, because setting it is what makes syncPopup build
    // the popup.
    m_ui.setReplaceUnchecked({});
    m_ui.setReplaceOpen(id);
}

// Works like pressReplace but accepts unused clips too, and clears the last search before the
// popup is built.
void ClipCanvas::pressAdd(int index)
{
    if (index < 0 || index >= m_entries.size())
        return;
    const QUuid id = m_entries[index].clip.id;
    const bool wasOpen = m_ui.addOpen() == id;
    m_ui.closePopups();
    if (wasOpen)
        return;
    m_ui.setAddQuery(QString());
    m_ui.setAddOpen(id);
}

// The cast holds because syncSlot puts only a ReplacePopup in m_replace and only an AddPopup in
// m_add.
ReplacePopup *ClipCanvas::replacePopup() const
{
    return m_replace.surface ? static_cast<ReplacePopup *>(m_replace.surface->content()) : nullptr;
}

AddPopup *ClipCanvas::addPopup() const
{
    return m_add.surface ? static_cast<AddPopup *>(m_add.surface->content()) : nullptr;
}

// The base class goes first, so the popup follows the tiles as they stand after the resize.
void ClipCanvas::resizeEvent(QResizeEvent *event)
{
    TileCanvas::resizeEvent(event);
    syncPopup();
}

void ClipCanvas::syncPopup()
{
    const double bottom
        = std::max(syncSlot(m_replace, m_ui.replaceOpen(), true), syncSlot(m_add, m_ui.addOpen(), false));
    // Asks for extra height when a popup reaches below the last tile, with 12 px of margin. A
    // bottom of 500 over a last tile ending at 400 gives 112; a bottom of 300 gives 0.
    setOverhang(bottom > 0 && count() > 0 ? std::max(0.0, bottom + 12 - tileRect(count() - 1).bottom()) : 0);
    update();
}

// A popup already built for the open clip is kept and only moved, so its ticks and search text
// survive a resize or new entries. It is built anew when the clip differs or the surface is gone,
// and dropped when nothing is open or the clip isn't among the entries. The open id itself isn't
// cleared here, so a clip that comes back gets its popup again.
double ClipCanvas::syncSlot(Slot &slot, const std::optional<QUuid> &open, bool replace)
{
    const int index = open ? indexOf(*open) : -1;
    if (index < 0 || !slot.surface || slot.clip != *open) {
        if (slot.surface) {
            // Hidden at once, since deleteLater waits for the event loop. Immediate deletion would
            // be dangerous because this can run from a signal of the popup's own content.
            slot.surface->hide();
            slot.surface->deleteLater();
        }
        slot.surface = nullptr;
        slot.clip = QUuid();
        if (index < 0)
            return 0;
        QWidget *content = nullptr;
        if (replace) {
            content = new ReplacePopup(m_app, m_entries[index]);
        } else {
            auto *popup = new AddPopup(m_app, m_entries[index]);
            connect(popup, &AddPopup::resized, this, [this] {
                // A dropped popup lives on until the event loop deletes it, when m_add.surface may
                // already be null. The surface is fitted before syncPopup, which reads its height
                // for the overhang.
                if (m_add.surface)
                    m_add.surface->fit();
                syncPopup();
            });
            content = popup;
        }
        slot.surface = new PopupSurface(ClipPopups::width,
            replace ? ClipPopups::replacePadding : ClipPopups::addPadding, ClipPopups::radius, content, this);
        slot.clip = *open;
        // Escape and a press outside the canvas close it; the canvas's own presses decide themselves.
        slot.surface->setDismiss([this] { m_ui.closePopups(); }, { this });
        slot.surface->show();
    }
    // Under the button row: in the card its left edge meets the card's, in the row its right edge
    // meets the buttons'.
    const QRectF add = buttonRect(index, Button::add);
    const QRectF tile = tileRect(index);
    // The 28-px button plus a 6-px gap.
    const double top = add.top() + 34;
    const double width = slot.surface->surfaceRect().width();
    const double left = asList() ? add.right() - width : tile.left();
    slot.surface->moveSurfaceTo(QPointF(left, top).toPoint());
    // Raised on every sync so the popup stays above its sibling widgets.
    slot.surface->raise();
    return top + slot.surface->surfaceRect().height();
}

// --- ClipsView

ClipsView::ClipsView(AppState &app, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
{
    setFocusPolicy(Qt::ClickFocus);
    LibraryUIState &ui = app.libraryUI();
    TranscriptIndex::shared().follow(app);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(22, 20, 22, 20);
    page->setSpacing(16);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    m_title = new ScreenTitle(QStringLiteral("All clips"), this);
    QList<QVariant> filters;
    // Enum values travel through the controls as ints in a QVariant and are cast back in the label
    // and chosen callbacks.
    for (ClipFilter filter : allClipFilters())
        filters.append(QVariant::fromValue(int(filter)));
    m_filter = new LibSegmented(
        filters, [](const QVariant &option) { return rawValue(ClipFilter(option.toInt())); }, 26, this);
    m_search = new LibSearchField(QStringLiteral("Search clips"), 220, 32, this);
    QList<QVariant> sorts;
    for (LibSort sort : allLibSorts())
        sorts.append(QVariant::fromValue(int(sort)));
    m_sort = new LibDropdown(
        sorts, [](const QVariant &option) { return rawValue(LibSort(option.toInt())); }, this);
    m_toggle = new LibViewToggle(this);
    header->addWidget(m_title);
    header->addStretch(1);
    header->addWidget(m_filter);
    header->addWidget(m_search);
    header->addWidget(m_sort);
    header->addWidget(m_toggle);
    page->addLayout(header);

    m_error = new LibraryErrorCard(ui, this);
    page->addWidget(m_error);

    // The order of the pages is fixed: 0 for the clips, 1 for no match, 2 for empty. Both
    // content() and refresh() rely on these numbers.
    m_stack = new QStackedWidget(this);
    m_canvas = new ClipCanvas(app);
    m_stack->addWidget(new TileScrollArea(m_canvas, m_stack));

    auto *noMatchPage = new QWidget(m_stack);
    auto *noMatchLayout = new QVBoxLayout(noMatchPage);
    noMatchLayout->setContentsMargins(0, 0, 0, 0);
    m_noMatchButton
        = LibraryChrome::button(QStringLiteral("Clear search"), QStringLiteral("xmark"), false, 32, 12.5);
    auto *clearRow = new QWidget;
    auto *clearLayout = new QHBoxLayout(clearRow);
    clearLayout->setContentsMargins(0, 0, 0, 0);
    clearLayout->addWidget(m_noMatchButton);
    clearLayout->addStretch(1);
    m_noMatch
        = new LibEmptyCard(QStringLiteral("magnifyingglass"), QString(), QString(), clearRow, noMatchPage);
    noMatchLayout->addWidget(m_noMatch, 0, Qt::AlignLeft | Qt::AlignTop);
    noMatchLayout->addStretch(1);
    m_stack->addWidget(noMatchPage);
    // Clears the filter as well as the query, because either can hide every clip. The button
    // serves both cases and refresh changes its label.
    connect(m_noMatchButton, &QAbstractButton::clicked, this, [&ui] {
        ui.setClipQuery(QString());
        ui.setClipFilter(ClipFilter::all);
        ui.closePopups();
    });

    auto *emptyPage = new QWidget(m_stack);
    auto *emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    StyledButton *record = LibraryChrome::button(
        QStringLiteral("New recording"), QStringLiteral("record.circle"), true, 32, 12.5);
    auto *recordRow = new QWidget;
    auto *recordLayout = new QHBoxLayout(recordRow);
    recordLayout->setContentsMargins(0, 0, 0, 0);
    recordLayout->addWidget(record);
    recordLayout->addStretch(1);
    m_empty = new LibEmptyCard(QStringLiteral("film.stack"), QStringLiteral("No clips yet"),
        KeyNames::inText(QStringLiteral("Press Record or ⌃⌥⌘R. Every recording shows up here, with the projects that use it.")),
        recordRow, emptyPage);
    emptyLayout->addWidget(m_empty, 0, Qt::AlignCenter);
    m_stack->addWidget(emptyPage);
    connect(record, &QAbstractButton::clicked, this, [&app] { app.go(WorkflowStep::record); });
    page->addWidget(m_stack, 1);

    // The controls write only to the UI state. Its signals then run refresh, which sets the
    // controls from that state, so a change made elsewhere shows up in them too.
    connect(m_filter, &LibSegmented::chosen, this,
        [&ui](const QVariant &option) { ui.setClipFilter(ClipFilter(option.toInt())); });
    connect(
        m_search, &LibSearchField::textChanged, this, [&ui](const QString &text) { ui.setClipQuery(text); });
    connect(m_sort, &LibDropdown::chosen, this,
        [&ui](const QVariant &option) { ui.setClipSort(LibSort(option.toInt())); });
    connect(m_toggle, &LibViewToggle::chosen, this, [&ui](bool list) { ui.setClipsAsList(list); });
    for (auto signal : { &LibraryUIState::clipQueryChanged, &LibraryUIState::clipSortChanged,
             &LibraryUIState::clipsAsListChanged, &LibraryUIState::clipFilterChanged })
        connect(&ui, signal, this, &ClipsView::refresh);
    connect(&app, &AppState::clipEntriesChanged, this, &ClipsView::refresh);
    connect(&TranscriptIndex::shared(), &TranscriptIndex::updated, this, &ClipsView::refresh);
    // Needed besides updated, because refresh holds back the no-match card until the index covers
    // the library.
    connect(&TranscriptIndex::shared(), &TranscriptIndex::covered, this, &ClipsView::refresh);
    // Comes last, as it uses the controls, the canvas and all three pages.
    refresh();
}

// Computed afresh from the app and UI state on each call, so nothing here can go stale.
QList<ClipEntry> ClipsView::filteredEntries() const
{
    const LibraryUIState &ui = m_app.libraryUI();
    return LibraryFilters::filteredEntries(m_app.clipEntries(), ui.clipFilter(), ui.clipQuery(),
        ui.clipSort(), LibraryFilters::lookupIn(TranscriptIndex::shared()));
}

ClipsView::Content ClipsView::content() const
{
    if (m_stack->currentIndex() == 1)
        return Content::noMatch;
    if (m_stack->currentIndex() == 2)
        return Content::empty;
    return Content::clips;
}

// Brings the whole pane in line with the app and UI state, then picks the page. It can be called
// at any time after construction.
void ClipsView::refresh()
{
    LibraryUIState &ui = m_app.libraryUI();
    const QList<ClipEntry> &all = m_app.clipEntries();
    // Counts the whole library, not the clips that pass the filter.
    m_title->setCount(LibraryFilters::countText(all.size(), QStringLiteral("clip")));
    m_filter->setSelection(QVariant::fromValue(int(ui.clipFilter())));
    m_search->setText(ui.clipQuery());
    m_sort->setSelection(QVariant::fromValue(int(ui.clipSort())));
    m_toggle->setAsList(ui.clipsAsList());
    if (all.isEmpty()) {
        // The canvas is emptied even though its page gets hidden, which also drops any popup it
        // still has.
        m_canvas->setEntries({}, ui.clipsAsList());
        m_stack->setCurrentIndex(2);
        return;
    }
    const QList<ClipEntry> entries = filteredEntries();
    m_canvas->setEntries(entries, ui.clipsAsList());
    QStringList bundles;
    for (const LibraryItem &item : m_app.library())
        bundles.append(item.bundle.url);
    const bool searching = !LibraryFilters::normalizedQuery(ui.clipQuery()).isEmpty();
    // With no hits yet, a search stays on the empty canvas while some bundles' transcripts aren't
    // covered, since a match may still come from them. The no-match card would be premature.
    if (!entries.isEmpty() || (searching && !TranscriptIndex::shared().covers(bundles))) {
        m_stack->setCurrentIndex(0);
        return;
    }
    const QString typed = ui.clipQuery();
    // With clips in the library and nothing typed, only the filter can have hidden them all, so
    // the text speaks of projects and not of a search.
    if (typed.isEmpty()) {
        m_noMatch->setTexts(QStringLiteral("checkmark.circle"), QStringLiteral("Every clip is in a project"),
            QStringLiteral("Clips that aren’t on any project’s timeline show up here."));
        m_noMatchButton->setLabel(
            { QStringLiteral("Show all clips"), LabelIcon::symbol(QStringLiteral("xmark"), 12.5), 6 });
    } else {
        m_noMatch->setTexts(QStringLiteral("magnifyingglass"),
            QStringLiteral("No clips match “") + typed + QStringLiteral("”"),
            QStringLiteral("Search looks at clip names, project names and transcripts."));
        m_noMatchButton->setLabel(
            { QStringLiteral("Clear search"), LabelIcon::symbol(QStringLiteral("xmark"), 12.5), 6 });
    }
    m_stack->setCurrentIndex(1);
}

// Spontaneous events come from the window system, such as restoring a minimised window. Only a
// show by the app itself reloads the library.
void ClipsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        m_app.reloadLibrary();
}

// Minimising the window keeps the popups open; switching to another pane closes them.
void ClipsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        m_app.libraryUI().closePopups();
}

// Catches presses on the pane around the tiles. The canvas handles its own presses and doesn't
// pass them on to here.
void ClipsView::mousePressEvent(QMouseEvent *event)
{
    m_app.libraryUI().closePopups();
    QWidget::mousePressEvent(event);
}

} // namespace corvelle
