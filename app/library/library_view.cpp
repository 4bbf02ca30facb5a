#include "app/library/library_view.h"

#include "app/document/desktop_services.h"
#include "app/library/library_chrome.h"
#include "app/library/library_filters.h"
#include "app/library/transcript_index.h"
#include "app/ui/info_card.h"
#include "app/ui/key_names.h"
#include "app/ui/lib_controls.h"
#include "app/ui/lib_empty_card.h"
#include "app/ui/lib_palette.h"
#include "app/ui/lib_search_field.h"
#include "app/ui/popup_surface.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/shared_styles.h"
#include "app/ui/styled_button.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"
#include "app/ui/thumbnail_cache.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace corvelle {

namespace {

constexpr double pad = 8;
// Fits the list thumbnail: 36 high with a pad of 8 above and below makes 52.
constexpr double listHeight = 52;
constexpr double nameHeight = 24;
constexpr double moreSide = 26;
constexpr double maxListName = 360;

// Used for measuring, painting and the rename field alike, so the text keeps its size when editing
// starts.
QFont nameFont()
{
    return Theme::font(12.5, QFont::DemiBold);
}
QFont subtitleFont()
{
    return Theme::font(11.5);
}
double subtitleHeight()
{
    return std::ceil(QFontMetricsF(subtitleFont()).height());
}
QString subtitleOf(const LibraryItem &item)
{
    return clipSubtitle(item.date, item.duration);
}

// The menu popup's content: its rows and the divider, stacked.
class MenuContent : public QWidget {
public:
    explicit MenuContent(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
    }
    PopupMenuRow *addRow(const QString &title, const QString &icon, bool danger)
    {
        auto *row = new PopupMenuRow(title, icon, danger, false, false, this);
        m_layout->addWidget(row);
        return row;
    }
    void addDivider()
    {
        m_layout->addSpacing(4);
        auto *line = new QWidget(this);
        line->setFixedHeight(1);
        // A plain QWidget paints its Window color only with this switched on; without it the line
        // would stay invisible.
        line->setAutoFillBackground(true);
        QPalette colors = line->palette();
        colors.setColor(QPalette::Window, LibPalette::popupStroke());
        line->setPalette(colors);
        m_layout->addWidget(line);
        m_layout->addSpacing(4);
    }

private:
    QVBoxLayout *m_layout;
};

} // namespace

// --- ProjectCanvas

ProjectCanvas::ProjectCanvas(AppState &app, QWidget *parent)
    : TileCanvas(parent)
    , m_app(app)
    , m_ui(app.libraryUI())
    , m_renameField(new QLineEdit(this))
    , m_tapTimer(new QTimer(this))
{
    // A click on the tiles takes the focus, so a rename field elsewhere loses it and commits.
    setFocusPolicy(Qt::ClickFocus);
    m_renameField->hide();
    m_renameField->setFrame(false);
    m_renameField->setFont(nameFont());
    m_renameField->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; color: #F4F4F6; }"));
    // The filter sees Escape before the line edit does, which is how a rename is cancelled.
    m_renameField->installEventFilter(this);
    // The signal comes on Return and again when the field loses the focus; commitRename ignores
    // the second because the renaming state is cleared by then.
    connect(m_renameField, &QLineEdit::editingFinished, this, &ProjectCanvas::commitRename);
    m_tapTimer->setSingleShot(true);
    connect(m_tapTimer, &QTimer::timeout, this, [this] {
        // By URL: the list may have changed while the click waited.
        const QString url = std::exchange(m_pendingTap, QString());
        handleTap(indexOf(url));
    });
    // A picture still loading is painted as a placeholder; this repaint makes paintTile ask the
    // cache again once it has arrived.
    connect(&ThumbnailCache::shared(), &ThumbnailCache::loaded, this, qOverload<>(&QWidget::update));
    connect(&m_ui, &LibraryUIState::menuProjectChanged, this, [this] {
        // Runs before the scroll so the menu and its overhang are already in place when the tile
        // is brought into view.
        syncOverlays();
        if (const std::optional<QString> url = m_ui.menuProject())
            scrollToTile(indexOf(*url));
    });
    connect(&m_ui, &LibraryUIState::renamingChanged, this, &ProjectCanvas::syncOverlays);
}

void ProjectCanvas::setItems(const QList<LibraryItem> &items, bool asList)
{
    m_items = items;
    // The old index may now stand for another project, so the hover is dropped until the next
    // mouse move.
    m_hover = -1;
    // Comes after m_items is replaced and before syncOverlays, because the rect methods index
    // m_items by tile and the overlays are placed from the new tile rects.
    setTiles(int(m_items.size()), asList);
    syncOverlays();
}

// Returns -1 for a bundle that has left the list or is filtered out; callers have to check before
// indexing.
int ProjectCanvas::indexOf(const QString &bundle) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].bundle.url == bundle)
            return i;
    }
    return -1;
}

double ProjectCanvas::tileHeight(bool list, double width) const
{
    if (list)
        return listHeight;
    // Adds up the tile from top to bottom: pad, a 16:9 thumbnail, gap, name, gap, subtitle, pad. A
    // width of 256 gives a thumbnail of 240 by 135 and a height of 185 plus the subtitle. The gaps
    // of 7 and 3 recur in nameRect and paintTile and have to change with them.
    return pad + (width - 2 * pad) * 9 / 16 + 7 + nameHeight + 3 + subtitleHeight() + pad;
}

QRectF ProjectCanvas::thumbRect(int index) const
{
    const QRectF tile = tileRect(index);
    if (tile.isNull())
        return {};
    if (asList())
        return QRectF(tile.left() + pad, tile.top() + pad, 64, 36);
    const double w = tile.width() - 2 * pad;
    return QRectF(tile.left() + pad, tile.top() + pad, w, w * 9 / 16);
}

// In the list the button is centered at the right end of the row; in the grid it lies inside the
// thumbnail, 6 from its top and right edges, so hit tests have to try it before the thumbnail.
QRectF ProjectCanvas::moreRect(int index) const
{
    const QRectF tile = tileRect(index);
    if (tile.isNull())
        return {};
    if (asList())
        return QRectF(tile.right() - pad - moreSide, tile.center().y() - moreSide / 2, moreSide, moreSide);
    const QRectF thumb = thumbRect(index);
    return QRectF(thumb.right() - 6 - moreSide, thumb.top() + 6, moreSide, moreSide);
}

// The rect is as wide as the text rather than the column, because clicks are tested against it:
// empty space beside a short name does not count as the name. The index must be valid or have a
// null tile rect, since m_items is read right after that check.
QRectF ProjectCanvas::nameRect(int index) const
{
    const QRectF tile = tileRect(index);
    if (tile.isNull())
        return {};
    const LibraryItem &item = m_items[index];
    const double badge = badgeRoom(index);
    if (asList()) {
        const double left = thumbRect(index).right() + 12;
        const double subtitle = std::ceil(QFontMetricsF(subtitleFont()).horizontalAdvance(subtitleOf(item)));
        // What is left between the thumbnail and the subtitle. In a row 600 wide starting at 0,
        // the name begins at 84 and the button at 566; a subtitle of 120 and no badge leave 566 -
        // 12 - 120 - 12 - 84 = 338, which then beats the cap of 360.
        const double room = moreRect(index).left() - 12 - subtitle - 12 - badge - left;
        // The extra pixel keeps a name that just fits from being elided through rounding.
        const double natural = std::ceil(QFontMetricsF(nameFont()).horizontalAdvance(item.name)) + 1;
        return QRectF(left, tile.center().y() - nameHeight / 2,
            std::max(0.0, std::min({ maxListName, room, natural })), nameHeight);
    }
    const QRectF thumb = thumbRect(index);
    const double left = tile.left() + pad + 2;
    const double room = tile.width() - 2 * pad - 4 - badge;
    const double natural = std::ceil(QFontMetricsF(nameFont()).horizontalAdvance(item.name)) + 1;
    return QRectF(left, thumb.bottom() + 7, std::max(0.0, std::min(room, natural)), nameHeight);
}

// While editing, the frame no longer follows the name's length, so there is room to type: in the
// list it takes the full name cap but stops 12 before the button, in the grid it runs to the end
// of the column less the badge.
QRectF ProjectCanvas::renameFrame(int index) const
{
    QRectF name = nameRect(index);
    const QRectF tile = tileRect(index);
    if (asList()) {
        name.setWidth(maxListName);
        name.setRight(std::min(name.right(), moreRect(index).left() - 12));
    } else {
        name.setRight(tile.right() - pad - 2 - badgeRoom(index));
    }
    return name;
}

namespace {
const QString recoveredText = QStringLiteral("Recovered");
}

// Includes the gap before the badge, 12 in the list and 6 in the grid, the same gap badgeRect puts
// there. The index is not checked here.
double ProjectCanvas::badgeRoom(int index) const
{
    if (m_items[index].status != ProjectStatus::recovered)
        return 0;
    return Badge::frameSize(recoveredText).width() + (asList() ? 12 : 6);
}

QRectF ProjectCanvas::badgeRect(int index) const
{
    if (index < 0 || index >= m_items.size() || m_items[index].status != ProjectStatus::recovered)
        return {};
    // The badge follows whichever is on screen, the rename frame or the name. Comparing with an
    // empty optional yields false, so no tile counts as renamed while the state holds nothing.
    const QRectF name = m_ui.renaming() == m_items[index].bundle.url ? renameFrame(index) : nameRect(index);
    if (name.isNull())
        return {};
    const QSizeF size = Badge::frameSize(recoveredText);
    return QRectF(
        QPointF(name.right() + (asList() ? 12 : 6), std::round(name.center().y() - size.height() / 2)), size);
}

// The button also stays while its menu is open, so the popup keeps its anchor after the pointer
// has moved onto it.
bool ProjectCanvas::moreVisible(int index) const
{
    return index >= 0 && index < m_items.size()
        && (index == m_hover || m_ui.menuProject() == m_items[index].bundle.url);
}

void ProjectCanvas::paintTile(QPainter &painter, int index, const QRectF &tile)
{
    const LibraryItem &item = m_items[index];
    const bool menuOpen = m_ui.menuProject() == item.bundle.url;
    RoundedShape::fill(painter, tile, 10, LibPalette::card());
    RoundedShape::border(painter, tile, 10,
        index == m_hover || menuOpen ? LibPalette::cardStrokeActive() : LibPalette::cardStroke());

    const QRectF thumb = thumbRect(index);
    const QImage image = LibraryChrome::thumbnailFor(item.thumbnail, thumb, devicePixelRatioF());
    LibraryChrome::paintThumbArea(painter, thumb, asList() ? 6 : 8, image);

    const bool renaming = m_ui.renaming() == item.bundle.url;
    const QRectF name = renaming ? renameFrame(index) : nameRect(index);
    if (renaming) {
        // During a rename just the frame is painted and the name is left out, since the
        // transparent line edit lies on top and would show both texts.
        RoundedShape::fill(painter, name, 5, LibPalette::field());
        RoundedShape::border(painter, name, 5, Theme::accent(), 1.5);
    } else {
        LibraryChrome::drawLine(painter, name, item.name, nameFont(), LibPalette::primaryText());
    }
    // Painted in place: a hidden badge widget rendered into the canvas lands outside its tile.
    if (const QRectF badge = badgeRect(index); !badge.isNull())
        Badge::paint(painter, badge, recoveredText);

    const QString subtitle = subtitleOf(item);
    if (asList()) {
        // The subtitle ends 12 before the button's place even when the button is hidden, so it
        // does not jump on hover; nameRect reserves the same space.
        const double w = std::ceil(QFontMetricsF(subtitleFont()).horizontalAdvance(subtitle)) + 1;
        const QRectF rect(moreRect(index).left() - 12 - w, tile.top(), w, tile.height());
        LibraryChrome::drawLine(painter, rect, subtitle, subtitleFont(), LibPalette::textMuted());
    } else {
        const QRectF rect(
            tile.left() + pad + 2, name.bottom() + 3, tile.width() - 2 * pad - 4, subtitleHeight());
        LibraryChrome::drawLine(painter, rect, subtitle, subtitleFont(), LibPalette::textMuted());
    }

    if (moreVisible(index)) {
        const QRectF more = moreRect(index);
        RoundedShape::fill(painter, more, 7, QColor(0x14, 0x14, 0x1A, 217));
        const QImage symbol = Symbols::image(QStringLiteral("ellipsis"), 12, Qt::white, devicePixelRatioF());
        if (!symbol.isNull())
            painter.drawImage(
                QPointF(std::round(more.center().x() - 6), std::round(more.center().y() - 6)), symbol);
    }
}

void ProjectCanvas::setHover(int index)
{
    // Mouse moves arrive in quick succession; repainting is needed only when the pointer enters
    // another tile or leaves them.
    if (m_hover == index)
        return;
    m_hover = index;
    update();
}

void ProjectCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const int index = tileAt(event->position());
    setHover(index);
    setToolTip(
        index >= 0 && moreRect(index).contains(event->position()) ? QStringLiteral("More") : QString());
    TileCanvas::mouseMoveEvent(event);
}

void ProjectCanvas::leaveEvent(QEvent *event)
{
    setHover(-1);
    TileCanvas::leaveEvent(event);
}

void ProjectCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        TileCanvas::mousePressEvent(event);
        return;
    }
    const QPointF pos = event->position();
    const int index = tileAt(pos);
    if (index < 0) {
        m_ui.closePopups();
        return;
    }
    // Tested first because in the grid the button covers part of the thumbnail, and a press there
    // would otherwise open the project.
    if (moreRect(index).contains(pos)) {
        toggleMenu(index);
        return;
    }
    if (asList()) {
        // A click on the name waits for a possible second click, which renames instead.
        if (nameRect(index).contains(pos)) {
            // The URL is stored instead of the index, and the tap is carried out by the timer
            // unless mouseDoubleClickEvent stops it first.
            m_pendingTap = m_items[index].bundle.url;
            m_tapTimer->start(QApplication::doubleClickInterval());
            return;
        }
        handleTap(index);
        return;
    }
    // In the grid only the thumbnail opens the project. The name has no action on a single press,
    // so a double click there can start a rename without a timer.
    if (thumbRect(index).contains(pos))
        handleTap(index);
    else
        m_ui.closePopups();
}

void ProjectCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    const int index = tileAt(pos);
    // A name already being edited is left alone, as beginRename would overwrite the text typed so
    // far.
    if (index >= 0 && nameRect(index).contains(pos) && m_ui.renaming() != m_items[index].bundle.url) {
        m_tapTimer->stop();
        m_pendingTap.clear();
        beginRename(index);
    }
    // Elsewhere the first press has acted already: a second open or toggle would undo or repeat it.
}

void ProjectCanvas::contextMenuEvent(QContextMenuEvent *event)
{
    const int index = tileAt(event->pos());
    if (index < 0)
        return;
    QMenu *menu = buildContextMenu(index, this);
    // popup() returns at once, so the menu has to outlive this call and then delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QMenu *ProjectCanvas::buildContextMenu(int index, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const LibraryItem item = m_items.value(index);
    const QString url = item.bundle.url;
    // Wraps an action so that the index is looked up when it is triggered. The list can change
    // while the menu is open; if the project has gone, the action does nothing instead of hitting
    // its neighbor.
    auto withItem = [this, url](auto action) {
        return [this, url, action] {
            const int at = indexOf(url);
            if (at >= 0)
                action(at);
        };
    };
    connect(menu->addAction(QStringLiteral("Open")), &QAction::triggered, this,
        withItem([this](int at) { m_app.open(m_items[at].bundle); }));
    connect(menu->addAction(QStringLiteral("Rename")), &QAction::triggered, this,
        withItem([this](int at) { beginRename(at); }));
    connect(menu->addAction(QStringLiteral("Duplicate")), &QAction::triggered, this,
        withItem([this](int at) { m_app.duplicate(m_items[at]); }));
    connect(menu->addAction(QStringLiteral("Show in file manager")), &QAction::triggered, this,
        withItem([this](int at) { DesktopServices::current().reveal(m_items[at].bundle.url); }));
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Move to Trash")), &QAction::triggered, this,
        withItem([this](int at) { requestTrash(at); }));
    return menu;
}

// The index may be -1 when a delayed tap finds its project gone. With a popup open the tap merely
// closes it, and a project whose name is being edited does not open.
void ProjectCanvas::handleTap(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    if (m_ui.anyPopupOpen()) {
        m_ui.closePopups();
        return;
    }
    if (m_ui.renaming() == m_items[index].bundle.url)
        return;
    m_app.open(m_items[index].bundle);
}

void ProjectCanvas::toggleMenu(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    const QString url = m_items[index].bundle.url;
    // Read before closePopups, which resets the popup state; read afterwards, a second press on
    // the button would open the menu again instead of closing it.
    const bool open = m_ui.menuProject() == url;
    m_ui.closePopups();
    if (!open)
        m_ui.setMenuProject(url);
}

void ProjectCanvas::beginRename(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    m_ui.closePopups();
    const QString url = m_items[index].bundle.url;
    // Switching the field to another tile drops the text typed for the first.
    m_renameURL.clear();
    // Set before the state changes, because syncOverlays fills in the name only if the field is
    // empty. With m_renameURL cleared, an editingFinished in between makes commitRename return
    // early.
    m_renameField->setText(m_items[index].name);
    m_ui.setRenaming(url);
    // Called directly so that the field is placed and m_renameURL set without depending on
    // renamingChanged having fired.
    syncOverlays();
    QPointer<QLineEdit> field = m_renameField;
    // Focus is set once the current event is done, so the press or menu click that started the
    // rename cannot take it back. By then the field may be hidden or deleted, hence the check.
    QTimer::singleShot(0, this, [field] {
        if (field && field->isVisible()) {
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
        }
    });
}

void ProjectCanvas::commitRename()
{
    // Lets a commit through only while the field still belongs to the project named in the state;
    // a late signal after a cancel, a commit or a switch of tiles ends here.
    if (m_renameURL.isEmpty() || m_ui.renaming() != m_renameURL)
        return;
    const QString url = m_renameURL;
    const QString draft = m_renameField->text();
    // Both values are copied before this line, since the state change runs syncOverlays, which
    // clears m_renameURL and hides the field.
    m_ui.setRenaming(std::nullopt);
    const int index = indexOf(url);
    if (index < 0)
        return;
    const LibraryItem item = m_items[index];
    // Surrounding blanks are dropped, so a draft of spaces or an unchanged name ends the edit
    // without a rename.
    const QString name = draft.trimmed();
    if (name.isEmpty() || name == item.name)
        return;
    m_app.rename(item, name);
}

// Drops the draft by clearing the state alone; syncOverlays then hides the field without letting
// it commit.
void ProjectCanvas::cancelRename()
{
    m_ui.setRenaming(std::nullopt);
}

// Moves nothing itself: it sets the state that TrashConfirmLayer turns into a question, and the
// move follows from its confirm button.
void ProjectCanvas::requestTrash(int index)
{
    if (index >= 0 && index < m_items.size())
        m_ui.setConfirmTrash(m_items[index].bundle.url);
}

bool ProjectCanvas::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_renameField && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        cancelRename();
        return true;
    }
    return TileCanvas::eventFilter(watched, event);
}

void ProjectCanvas::resizeEvent(QResizeEvent *event)
{
    // The base class handles the new size first, because the overlays are placed from its tile
    // rects.
    TileCanvas::resizeEvent(event);
    syncOverlays();
}

// Matches the rename field, the menu popup and the overhang to the UI state and the current tile
// positions. It runs after list, size and state changes alike, so repeating it with the same state
// must only reposition things, not rebuild the menu or reset typed text.
void ProjectCanvas::syncOverlays()
{
    // The rename field sits over the tile named by `renaming`.
    const std::optional<QString> renaming = m_ui.renaming();
    const int renameIndex = renaming ? indexOf(*renaming) : -1;
    if (renameIndex >= 0) {
        // The text is touched only when the field moves to another project, so a refresh or resize
        // in the middle of an edit keeps the draft.
        if (m_renameURL != *renaming) {
            if (m_renameURL.isEmpty() && m_renameField->text().isEmpty())
                m_renameField->setText(m_items[renameIndex].name);
            m_renameURL = *renaming;
        }
        // Inset by 6 at each side so the text does not touch the frame that paintTile draws.
        const QRectF frame = renameFrame(renameIndex).adjusted(6, 0, -6, 0);
        m_renameField->setGeometry(frame.toAlignedRect());
        m_renameField->show();
        m_renameField->raise();
    } else {
        m_renameURL.clear();
        if (m_renameField->isVisible()) {
            // Hiding a focused field takes its focus and would emit editingFinished, which must
            // not count as a commit here.
            const QSignalBlocker blocker(m_renameField);
            m_renameField->hide();
        }
    }

    // The menu popup hangs from the tile named by `menuProject`.
    const std::optional<QString> menu = m_ui.menuProject();
    const int menuIndex = menu ? indexOf(*menu) : -1;
    // The popup is replaced when its project has left the list, when the state names another one,
    // or when no popup exists yet; otherwise the present one stays and is just moved.
    if (menuIndex < 0 || m_menuURL != *menu || !m_menu) {
        if (m_menu) {
            m_menu->hide();
            // A click on one of the menu's own rows can lead here through closePopups, so the menu
            // has to survive until that click has been handled.
            m_menu->deleteLater();
        }
        m_menu = nullptr;
        m_menuURL.clear();
        if (menuIndex >= 0) {
            const QString url = *menu;
            auto *content = new MenuContent;
            // The index is again looked up at click time, as in buildContextMenu.
            auto act = [this, url](auto action) {
                return [this, url, action] {
                    const int at = indexOf(url);
                    if (at >= 0)
                        action(at);
                };
            };
            connect(content->addRow(QStringLiteral("Rename"), QStringLiteral("pencil"), false),
                &QAbstractButton::clicked, this, act([this](int at) { beginRename(at); }));
            connect(
                content->addRow(QStringLiteral("Duplicate"), QStringLiteral("plus.square.on.square"), false),
                &QAbstractButton::clicked, this, act([this](int at) {
                    // A copy rather than a reference into m_items, so it stays valid if
                    // duplicating leads to a new list while the call is running.
                    const LibraryItem item = m_items[at];
                    m_ui.closePopups();
                    m_app.duplicate(item);
                }));
            connect(content->addRow(QStringLiteral("Show in file manager"), QStringLiteral("folder"), false),
                &QAbstractButton::clicked, this, act([this](int at) {
                    const QString path = m_items[at].bundle.url;
                    m_ui.closePopups();
                    DesktopServices::current().reveal(path);
                }));
            content->addDivider();
            connect(content->addRow(QStringLiteral("Move to Trash"), QStringLiteral("trash"), true),
                &QAbstractButton::clicked, this, act([this](int at) {
                    m_ui.closePopups();
                    requestTrash(at);
                }));
            m_menu = new PopupSurface(180, 5, 9, content, this);
            // Escape and a press outside the canvas close it; the canvas's own presses decide themselves.
            m_menu->setDismiss([this] { m_ui.closePopups(); }, { this });
            m_menuURL = url;
            m_menu->show();
        }
    }
    if (m_menu && menuIndex >= 0) {
        // Has to come before surfaceRect() is read below, since the position and the overhang
        // depend on the fitted size.
        m_menu->fit();
        QPoint topRight;
        if (asList()) {
            const QRectF more = moreRect(menuIndex);
            // The button is 26 high, so 32 leaves a gap of 6 below it. In the grid the offset of
            // 36 is made up of the button's inset of 6, its height of 26 and a gap of 4.
            topRight = QPointF(more.right(), more.top() + 32).toPoint();
        } else {
            const QRectF thumb = thumbRect(menuIndex);
            topRight = QPointF(thumb.right() - 6, thumb.top() + 36).toPoint();
        }
        // Lines up the menu's right edge with the button's: with the edge at 592 and a surface 180
        // wide, the left side goes to 412.
        m_menu->moveSurfaceTo(QPoint(topRight.x() - m_menu->surfaceRect().width(), topRight.y()));
        m_menu->raise();
        // Measures how far the menu plus a margin of 12 reaches below the last tile. A menu from
        // 500 with height 170 ends at 682; if the last tile ends at 600 the overhang is 82, and if
        // it ends lower it is 0.
        const double bottom = topRight.y() + m_menu->surfaceRect().height() + 12;
        setOverhang(std::max(0.0, bottom - tileRect(count() - 1).bottom()));
    } else {
        setOverhang(0);
    }
    update();
}

// --- TrashConfirmLayer

TrashConfirmLayer::TrashConfirmLayer(AppState &app, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
{
    connect(&app.libraryUI(), &LibraryUIState::confirmTrashChanged, this, &TrashConfirmLayer::refresh);
    // Library changes are followed too, so the question disappears when its project is no longer
    // in the library: pending() then finds no match.
    connect(&app, &AppState::libraryChanged, this, &TrashConfirmLayer::refresh);
    refresh();
}

std::optional<LibraryItem> TrashConfirmLayer::pending() const
{
    const std::optional<QString> url = m_app.libraryUI().confirmTrash();
    if (!url)
        return std::nullopt;
    for (const LibraryItem &item : m_app.library()) {
        if (item.bundle.url == *url)
            return item;
    }
    return std::nullopt;
}

void TrashConfirmLayer::refresh()
{
    const std::optional<LibraryItem> item = pending();
    if (m_card) {
        m_card->hide();
        // Cancel and confirm clear the state from inside their own clicks, which can lead back
        // here, so the card holding them is not deleted at once.
        m_card->deleteLater();
    }
    m_card = nullptr;
    // The buttons went with the old card, so the pointers must not outlive it.
    m_cancel = m_confirm = nullptr;
    if (item) {
        m_cancel = LibraryChrome::button(QStringLiteral("Cancel"), QString(), false, 28, 12);
        m_confirm = LibraryChrome::button(QStringLiteral("Move to Trash"), QString(), true, 28, 12);
        QWidget *buttons = LibraryChrome::trailingRow({ m_cancel, m_confirm }, 8);
        connect(m_cancel, &QAbstractButton::clicked, this,
            [this] { m_app.libraryUI().setConfirmTrash(std::nullopt); });
        // The handler keeps its own copy, so it moves the project the question named even after
        // the state is cleared and the library has changed.
        const LibraryItem confirmed = *item;
        connect(m_confirm, &QAbstractButton::clicked, this, [this, confirmed] {
            m_app.libraryUI().setConfirmTrash(std::nullopt);
            m_app.moveToTrash(confirmed);
        });
        m_card = new InfoCard(InfoCard::Kind::warn, QStringLiteral("trash"),
            QStringLiteral("Move “") + item->name + QStringLiteral("” to the Trash?"),
            QStringLiteral("Its recording and edits go to the Trash. You can put it back from there."),
            buttons, this);
        m_card->show();
    }
    setVisible(item.has_value());
    // The layer has to lie above its sibling widgets to dim them and take their presses.
    if (item)
        raise();
    // A new card needs its place although the layer's size has not changed; the handler ignores
    // its argument, so null is fine.
    resizeEvent(nullptr);
    update();
}

void TrashConfirmLayer::resizeEvent(QResizeEvent *)
{
    if (!m_card)
        return;
    const int h = m_card->heightForWidth(360);
    // Centers a card of fixed width: in a layer of 1000 by 700, a card 140 high lands at 320, 280.
    m_card->setGeometry((width() - 360) / 2, (height() - h) / 2, 360, h);
}

void TrashConfirmLayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, 115));
    // Painted by the layer, because a child widget cannot draw outside its own bounds.
    if (m_card)
        FloatingShadow::paint(painter, m_card->geometry(), 12);
}

// A press beside the card cancels. The event is not passed on, so the view underneath does not
// react to it.
void TrashConfirmLayer::mousePressEvent(QMouseEvent *event)
{
    if (!m_card || !m_card->geometry().contains(event->position().toPoint()))
        m_app.libraryUI().setConfirmTrash(std::nullopt);
}

// --- LibraryView

LibraryView::LibraryView(AppState &app, QWidget *parent)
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
    m_title = new ScreenTitle(QStringLiteral("All projects"), this);
    m_search = new LibSearchField(QStringLiteral("Search projects"), 220, 32, this);
    // Sort orders travel through the dropdown as ints; the label function, the chosen handler and
    // the selection set in refresh convert in the same way.
    QList<QVariant> sorts;
    for (LibSort sort : allLibSorts())
        sorts.append(QVariant::fromValue(int(sort)));
    m_sort = new LibDropdown(
        sorts, [](const QVariant &option) { return rawValue(LibSort(option.toInt())); }, this);
    m_toggle = new LibViewToggle(this);
    header->addWidget(m_title);
    header->addStretch(1);
    header->addWidget(m_search);
    header->addWidget(m_sort);
    header->addWidget(m_toggle);
    page->addLayout(header);

    m_error = new LibraryErrorCard(ui, this);
    page->addWidget(m_error);

    // The order in which pages are added matters: 0 is the tiles, 1 the no-match card, 2 the empty
    // library. content() and refresh() use these numbers.
    m_stack = new QStackedWidget(this);
    m_canvas = new ProjectCanvas(app);
    m_scroll = new TileScrollArea(m_canvas, m_stack);
    m_stack->addWidget(m_scroll);

    auto *noMatchPage = new QWidget(m_stack);
    auto *noMatchLayout = new QVBoxLayout(noMatchPage);
    noMatchLayout->setContentsMargins(0, 0, 0, 0);
    StyledButton *clear
        = LibraryChrome::button(QStringLiteral("Clear search"), QStringLiteral("xmark"), false, 32, 12.5);
    auto *clearRow = new QWidget;
    auto *clearLayout = new QHBoxLayout(clearRow);
    clearLayout->setContentsMargins(0, 0, 0, 0);
    clearLayout->addWidget(clear);
    clearLayout->addStretch(1);
    m_noMatch = new LibEmptyCard(QStringLiteral("magnifyingglass"), QString(),
        QStringLiteral("Search looks at names and transcripts."), clearRow, noMatchPage);
    noMatchLayout->addWidget(m_noMatch, 0, Qt::AlignLeft | Qt::AlignTop);
    noMatchLayout->addStretch(1);
    m_stack->addWidget(noMatchPage);
    connect(clear, &QAbstractButton::clicked, this, [&ui] { ui.setProjectQuery(QString()); });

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
    m_empty = new LibEmptyCard(QStringLiteral("rectangle.dashed.badge.record"),
        QStringLiteral("No recordings yet"),
        KeyNames::inText(QStringLiteral("Press Record or ⌃⌥⌘R. Clips and projects show up here.")), recordRow, emptyPage);
    emptyLayout->addWidget(m_empty, 0, Qt::AlignCenter);
    m_stack->addWidget(emptyPage);
    connect(record, &QAbstractButton::clicked, this, [&app] { app.go(WorkflowStep::record); });
    page->addWidget(m_stack, 1);

    // Not part of the page layout, since it has to cover the whole view; resizeEvent gives it its
    // size.
    m_confirm = new TrashConfirmLayer(app, this);

    // The controls just write to the UI state, and refresh copies the state back into them, so a
    // change made elsewhere shows up here too.
    connect(m_search, &LibSearchField::textChanged, this,
        [&ui](const QString &text) { ui.setProjectQuery(text); });
    connect(m_sort, &LibDropdown::chosen, this,
        [&ui](const QVariant &option) { ui.setProjectSort(LibSort(option.toInt())); });
    connect(m_toggle, &LibViewToggle::chosen, this, [&ui](bool list) { ui.setProjectsAsList(list); });
    for (auto signal : { &LibraryUIState::projectQueryChanged, &LibraryUIState::projectSortChanged,
             &LibraryUIState::projectsAsListChanged })
        connect(&ui, signal, this, &LibraryView::refresh);
    connect(&app, &AppState::libraryChanged, this, &LibraryView::refresh);
    connect(&TranscriptIndex::shared(), &TranscriptIndex::updated, this, &LibraryView::refresh);
    connect(&TranscriptIndex::shared(), &TranscriptIndex::covered, this, &LibraryView::refresh);
    refresh();
}

// Derived from the visible page, so there is no second record to keep in step.
LibraryView::Content LibraryView::content() const
{
    if (m_stack->currentIndex() == 1)
        return Content::noMatch;
    if (m_stack->currentIndex() == 2)
        return Content::empty;
    return Content::projects;
}

void LibraryView::refresh()
{
    LibraryUIState &ui = m_app.libraryUI();
    const QList<LibraryItem> &library = m_app.library();
    // Counts the whole library, so the number stays the same while a search narrows the tiles.
    m_title->setCount(LibraryFilters::countText(library.size(), QStringLiteral("project")));
    m_search->setText(ui.projectQuery());
    m_sort->setSelection(QVariant::fromValue(int(ui.projectSort())));
    m_toggle->setAsList(ui.projectsAsList());
    if (library.isEmpty()) {
        // The canvas is emptied although it is not shown, so no old tile, menu or rename field is
        // left on it.
        m_canvas->setItems({}, ui.projectsAsList());
        m_stack->setCurrentIndex(2);
        return;
    }
    const TranscriptIndex &index = TranscriptIndex::shared();
    const QList<LibraryItem> items = LibraryFilters::filteredItems(
        library, ui.projectQuery(), ui.projectSort(), LibraryFilters::lookupIn(index));
    m_canvas->setItems(items, ui.projectsAsList());
    // Coverage is asked for the whole library rather than the matches, as an unread transcript of
    // any project could still bring a hit.
    QStringList bundles;
    for (const LibraryItem &item : library)
        bundles.append(item.bundle.url);
    // Nothing matched yet: the card waits until every transcript has been read.
    const bool searching = !LibraryFilters::normalizedQuery(ui.projectQuery()).isEmpty();
    if (items.isEmpty() && (!searching || index.covers(bundles))) {
        m_noMatch->setTexts(QStringLiteral("magnifyingglass"),
            QStringLiteral("No projects match “") + ui.projectQuery() + QStringLiteral("”"),
            QStringLiteral("Search looks at names and transcripts."));
        m_stack->setCurrentIndex(1);
    } else {
        // Also reached while a search has no hit but transcripts are still being read: the canvas
        // stays empty until a signal from the index calls refresh again.
        m_stack->setCurrentIndex(0);
    }
}

void LibraryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance on restoring a minimized
    // window; the library is reloaded only when the application itself shows the view.
    if (!event->spontaneous())
        m_app.reloadLibrary();
}

void LibraryView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Popups close when the application switches away from this view, but survive the window being
    // minimized.
    if (!event->spontaneous())
        m_app.libraryUI().closePopups();
}

void LibraryView::mousePressEvent(QMouseEvent *event)
{
    // Reached by presses that no child has taken, such as those on the margins.
    m_app.libraryUI().closePopups();
    QWidget::mousePressEvent(event);
}

void LibraryView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_confirm->setGeometry(rect());
}

} // namespace corvelle
