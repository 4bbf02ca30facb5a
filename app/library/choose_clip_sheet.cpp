/*
 * Swaps one library clip for another through a chooser laid over the main window. The overlay
 * watches the pending request in the shared library UI state and builds one sheet for each
 * request; the sheet filters the library's clips into a hand-painted list. A click travels from
 * the list's signal to the sheet, which clears the request and then has the application state do
 * the replacement. Picking and cancelling both close the sheet by clearing that request, and the
 * overlay reacts to the change.
 */
#include "app/library/choose_clip_sheet.h"

#include "app/library/library_chrome.h"
#include "app/library/library_filters.h"
#include "app/library/tile_grid.h"
#include "app/ui/lib_palette.h"
#include "app/ui/lib_search_field.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/styled_button.h"
#include "app/ui/theme.h"
#include "app/ui/thumb.h"
#include "app/ui/thumbnail_cache.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace corvelle {

ChooseClipList::ChooseClipList(QWidget *parent)
    : QWidget(parent)
{
    // Without tracking, move events arrive only while a button is held, and the hover wash would
    // not follow the pointer.
    setMouseTracking(true);
    connect(&ThumbnailCache::shared(), &ThumbnailCache::loaded, this, qOverload<>(&QWidget::update));
}

void ChooseClipList::setEntries(const QList<ClipEntry> &entries)
{
    // The hover index refers to the old list, so it is dropped together with it; the next mouse
    // move sets it again.
    m_entries = entries;
    m_hover = -1;
    // n rows have n - 1 gaps: three entries take 3 * 56 - 4 = 164 px. An empty list would come out
    // at -4, hence the separate 0.
    const double h = m_entries.isEmpty() ? 0 : m_entries.size() * (rowHeight + rowSpacing) - rowSpacing;
    setFixedHeight(int(std::ceil(h)));
    update();
}

QRectF ChooseClipList::rowRect(int index) const
{
    return QRectF(0, index * (rowHeight + rowSpacing), width(), rowHeight);
}

int ChooseClipList::rowAt(const QPointF &pos) const
{
    // Dividing by the 56-px pitch also gives an index for points in the gap below a row: y = 54
    // gives 0, though row 0 ends at 52. The rectangle test then turns gaps, and small negative y
    // that truncate to 0, into -1.
    const int index = int(pos.y() / (rowHeight + rowSpacing));
    return index >= 0 && index < m_entries.size() && rowRect(index).contains(pos) ? index : -1;
}

void ChooseClipList::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Painting starts at the first row the dirty area can touch: a top of 120 gives row 2, which
    // begins at 112. The loop stops at the first row below the area, so a long list costs only its
    // exposed rows.
    const int first = std::max(0, int(event->rect().top() / (rowHeight + rowSpacing)));
    const QFont nameFont = Theme::font(12.5, QFont::DemiBold);
    const QFont usageFont = Theme::font(11);
    const QFont subtitleFont = Theme::font(11.5);
    for (int i = first; i < m_entries.size(); ++i) {
        const QRectF row = rowRect(i);
        if (row.top() > event->rect().bottom())
            break;
        const ClipEntry &entry = m_entries[i];
        if (i == m_hover)
            RoundedShape::fill(painter, row, 6, LibPalette::accentWash());
        const QRectF thumb(row.left() + 8, row.top() + 8, 64, 36);
        const QString path = entry.source.thumbnailURL().value_or(QString());
        // The rounded clip applies to the thumbnail alone; unless it is restored, the texts drawn
        // next would be cut away.
        painter.save();
        painter.setClipPath(RoundedShape::path(thumb, 6), Qt::IntersectClip);
        Thumb::paint(painter, thumb, LibraryChrome::thumbnailFor(path, thumb, devicePixelRatioF()));
        painter.restore();
        const QString subtitle = clipSubtitle(entry.clip.recordedAt, entry.clip.duration);
        // The right-hand text is measured first and the name gets what is left. In a 512-px row
        // with a 100-px subtitle, the subtitle starts at 404, the name at 84, and the name is 404
        // - 8 - 84 = 312 wide.
        const double subtitleWidth = std::ceil(QFontMetricsF(subtitleFont).horizontalAdvance(subtitle)) + 1;
        const QRectF subtitleRect(row.right() - 8 - subtitleWidth, row.top(), subtitleWidth, row.height());
        const double left = thumb.right() + 12;
        const double width = std::max(0.0, subtitleRect.left() - 8 - left);
        const double nameH = std::ceil(QFontMetricsF(nameFont).height());
        const double usageH = std::ceil(QFontMetricsF(usageFont).height());
        const double top = row.center().y() - (nameH + 2 + usageH) / 2;
        LibraryChrome::drawLine(
            painter, QRectF(left, top, width, nameH), entry.name, nameFont, LibPalette::primaryText());
        LibraryChrome::drawLine(painter, QRectF(left, top + nameH + 2, width, usageH),
            LibraryFilters::membershipText(entry), usageFont,
            entry.isUnused() ? LibPalette::textFaint() : LibPalette::accentText());
        LibraryChrome::drawLine(painter, subtitleRect, subtitle, subtitleFont, LibPalette::textMuted());
    }
}

void ChooseClipList::mouseMoveEvent(QMouseEvent *event)
{
    const int index = rowAt(event->position());
    if (index != m_hover) {
        m_hover = index;
        update();
    }
}

void ChooseClipList::leaveEvent(QEvent *)
{
    // No more moves arrive once the pointer is outside, so the last row would otherwise stay lit.
    m_hover = -1;
    update();
}

void ChooseClipList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The row under the pointer at release is the one picked; a release in a gap picks nothing.
    // The signal carries a reference into m_entries, so a receiver that may cause the list to
    // change has to copy it first.
    const int index = rowAt(event->position());
    if (index >= 0)
        Q_EMIT picked(m_entries[index]);
}

// --- ChooseClipSheet

ChooseClipSheet::ChooseClipSheet(AppState &app, const LibraryUIState::ChooseRequest &request, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_request(request)
{
    setFixedWidth(560);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(24, 24, 24, 24);
    root->setSpacing(14);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(new WrappedText(QStringLiteral("Choose a clip"), Theme::font(18, QFont::Bold),
        LibPalette::primaryText(), 1, 0, this));
    titles->addWidget(new WrappedText(subtitle(), Theme::font(12), LibPalette::textFaint(), 2, 0, this));
    header->addLayout(titles, 1);
    m_search = new LibSearchField(QStringLiteral("Search clips"), 200, 32, this);
    header->addWidget(m_search, 0, Qt::AlignVCenter);
    root->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(300);
    scroll->viewport()->setAutoFillBackground(false);
    auto *inner = new QWidget;
    auto *innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    innerLayout->setSpacing(0);
    m_list = new ChooseClipList(inner);
    innerLayout->addWidget(m_list);
    m_noOther = new QWidget(inner);
    auto *noOtherLayout = new QVBoxLayout(m_noOther);
    noOtherLayout->setContentsMargins(20, 20, 20, 20);
    noOtherLayout->addWidget(new WrappedText(
        QStringLiteral("No other clips"), Theme::font(12.5), LibPalette::textFaint(), 1, 0, m_noOther));
    innerLayout->addWidget(m_noOther);
    // The scroll area stretches its content to the 300-px viewport; this keeps a short list at the
    // top.
    innerLayout->addStretch(1);
    scroll->setWidget(inner);
    // setWidget turns the fill on: the list lies on the sheet's own background.
    inner->setAutoFillBackground(false);
    root->addWidget(scroll);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(8);
    footer->addStretch(1);
    m_cancel = LibraryChrome::button(QStringLiteral("Cancel"), QString(), false, 32, 12.5, this);
    footer->addWidget(m_cancel);
    root->addLayout(footer);

    connect(m_cancel, &QAbstractButton::clicked, this, &ChooseClipSheet::cancel);
    connect(m_list, &ChooseClipList::picked, this, &ChooseClipSheet::pick);
    connect(m_search, &LibSearchField::textChanged, this, &ChooseClipSheet::refresh);
    connect(&app, &AppState::clipEntriesChanged, this, &ChooseClipSheet::refresh);
    // The first fill comes last because it reads the search field and writes to the list and the
    // empty note, which must all exist by then.
    refresh();
}

QString ChooseClipSheet::subtitle() const
{
    const qsizetype n = m_request.projects.size();
    // Both values go in with one call, so a clip name that itself contains "%2" is left as it is.
    // One project reads "1 project.", three read "3 projects."
    return QStringLiteral("Replaces “%1” in %2 project%3.")
        .arg(m_request.name, QString::number(n), n == 1 ? QString() : QStringLiteral("s"));
}

QList<ClipEntry> ChooseClipSheet::candidates() const
{
    return LibraryFilters::chooserCandidates(m_app.clipEntries(), m_request.clipID, m_search->text());
}

bool ChooseClipSheet::showsNoOtherClips() const
{
    // isVisible would also be false while a parent is hidden; isHidden reports just what refresh
    // set on the note itself.
    return !m_noOther->isHidden();
}

void ChooseClipSheet::refresh()
{
    const QList<ClipEntry> list = candidates();
    m_list->setEntries(list);
    m_noOther->setVisible(list.isEmpty());
}

void ChooseClipSheet::pick(const ClipEntry &entry)
{
    // Everything needed later is copied before the request is cleared, including the entry, which
    // may live in this sheet's own list.
    const LibraryUIState::ChooseRequest request = m_request;
    const ClipEntry picked = entry;
    AppState &app = m_app;
    // Closing the sheet destroys it: nothing of `this` is used after this line.
    app.libraryUI().setChoosing(std::nullopt);
    // The request holds just an ID, so the clip is looked up in the current library. If it has
    // gone meanwhile, the chooser closes and nothing is replaced.
    for (const ClipEntry &old : app.clipEntries()) {
        if (old.clip.id == request.clipID) {
            const ClipEntry replaced = old;
            app.replaceClip(replaced, picked, request.projects);
            return;
        }
    }
}

void ChooseClipSheet::cancel()
{
    m_app.libraryUI().setChoosing(std::nullopt);
}

QSize ChooseClipSheet::sizeHint() const
{
    return { 560, layout()->sizeHint().height() };
}

void ChooseClipSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    RoundedShape::fill(painter, rect(), 12, LibPalette::card());
    RoundedShape::border(painter, rect(), 12, LibPalette::cardStroke());
}

ChooseClipOverlay::ChooseClipOverlay(AppState &app, QWidget *parent)
    : SheetOverlay(parent)
    , m_app(app)
{
    // With a request pending, moving to another pane only hides the chooser; the request stays, so
    // coming back shows it again.
    setShownWhile([this] {
        const MainPane pane = m_app.pane();
        return m_app.libraryUI().choosing().has_value()
            && (pane == MainPane::clips || pane == MainPane::editor);
    });
    connect(&app.libraryUI(), &LibraryUIState::choosingChanged, this, &ChooseClipOverlay::refresh);
    connect(&app, &AppState::paneChanged, this, &ChooseClipOverlay::refresh);
    refresh();
}

void ChooseClipOverlay::refresh()
{
    const std::optional<LibraryUIState::ChooseRequest> request = m_app.libraryUI().choosing();
    // The sheet is rebuilt only when the request ID differs. A pane change with the same request
    // keeps it, along with its search text.
    if (!request || request->id != m_requestID) {
        if (m_sheet) {
            m_sheet->hide();
            // Clearing the request inside pick or cancel can lead here while that sheet's method
            // is still running, so deletion waits for the event loop. The pointer is reset by hand
            // because QPointer clears itself only on the actual deletion.
            m_sheet->deleteLater();
        }
        m_sheet = nullptr;
        m_requestID = QUuid();
        if (request) {
            m_sheet = new ChooseClipSheet(m_app, *request);
            m_sheet->adjustSize();
            m_requestID = request->id;
            setContent(m_sheet);
            m_sheet->show();
        }
    }
    setVisible(true); // the shown-while rule decides
    // Raising and focusing are skipped when the rule kept the overlay hidden, so a hidden chooser
    // does not take the keyboard.
    if (isVisible()) {
        raise();
        if (m_sheet)
            m_sheet->searchField()->setFocus();
    }
}

} // namespace corvelle
