/*
 * Keeps the shortcuts as two fixed columns of groups and puts them out on a searchable sheet, a
 * printer or a PDF. On the sheet, each new query refilters both columns from the full lists,
 * resizes the widget to fit and repaints. Measuring and painting add up the same heights
 * separately, so a change to one needs the same change in the other. The printed page takes the
 * full lists whatever the query. The overlay follows the app's flag: Done clears the flag, and the
 * change signal hides the layer.
 */
#include "app/window/shortcuts_sheet.h"

#include "app/state/app_state.h"
#include "app/ui/key_chip.h"
#include "app/ui/key_names.h"
#include "app/ui/lib_button_style.h"
#include "app/ui/lib_search_field.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/styled_button.h"
#include "app/ui/theme.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryFile>

#include <cmath>
#include <cstdio>

namespace corvelle {

namespace {

const QColor sheetBackground(0x1B, 0x1B, 0x21);
const QColor sheetTitle(0xF4, 0xF4, 0xF6);
const QColor sheetSubtitle(0x7A, 0x7A, 0x86);
const QColor groupTitle(0x8A, 0x8A, 0x96);
const QColor itemName(0xE6, 0xE6, 0xEA);
const QColor highlightFill(0x2A, 0x24, 0x40);
const QColor systemGray(0x8E, 0x8E, 0x93);

constexpr double sheetRadius = 12;
constexpr double searchHeight = 34;
constexpr double footerHeight = 32;
constexpr double rowRadius = 6;
constexpr double nameToCaps = 12;

QFont titleFont()
{
    return Theme::font(18, QFont::Bold);
}
QFont subtitleFont()
{
    return Theme::font(12);
}
QFont groupTitleFont()
{
    QFont font = Theme::font(10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return font;
}
QFont itemFont()
{
    return Theme::font(12.5);
}
QFont noMatchFont()
{
    return Theme::font(12.5);
}

double lineHeight(const QFont &font)
{
    // Rounded up to whole pixels, so a line of 14.2 takes 15 and stacked lines don't cut into each
    // other.
    return std::ceil(QFontMetricsF(font).height());
}

double headerHeight()
{
    // Title and subtitle share one line, so the taller font sets its height.
    return std::max(lineHeight(titleFont()), lineHeight(subtitleFont()));
}

double groupHeight(const ShortcutGroup &group)
{
    const auto rows = double(group.items.size());
    // The spacing stands before each row, the first included, as in paintColumn: three rows take
    // three spacings.
    return lineHeight(groupTitleFont()) + ShortcutsSheet::titleGap
        + rows * (ShortcutsSheet::lineSpacing + ShortcutsSheet::rowHeight);
}

// Keeps the keys twice: the raw symbols joined into one string for searching, and the caps made
// from them for display, printing and searching. Shift, command and E give the glyphs "⇧⌘E".
ShortcutItem item(const char *name, QStringList keys)
{
    ShortcutItem entry;
    entry.name = QString::fromUtf8(name);
    entry.glyphs = keys.join(QString());
    entry.keys = KeyNames::caps(keys);
    return entry;
}

ShortcutGroup group(const char *title, QList<ShortcutItem> items)
{
    ShortcutGroup entry;
    entry.title = QString::fromUtf8(title);
    entry.items = std::move(items);
    return entry;
}

const QString ctrl = QStringLiteral("\u2303");
const QString opt = QStringLiteral("\u2325");
const QString cmd = QStringLiteral("\u2318");
const QString shift = QStringLiteral("\u21E7");
const QString del = QStringLiteral("\u232B");
// U+2212, the minus sign, which is a different character from the keyboard's hyphen.
const QString minus = QStringLiteral("\u2212");

} // namespace

// Matches case-insensitively against the name, the caps run together, the caps joined with plus
// signs, and the raw glyphs. Caps A and B are thus found by "ab" and by "a+b". Group titles aren't
// searched, and the order of groups and rows is kept.
QList<ShortcutGroup> filterShortcutGroups(const QList<ShortcutGroup> &groups, const QString &query)
{
    const QString q = query.trimmed().toLower();
    // A query of spaces alone counts as none and gives back every group.
    if (q.isEmpty())
        return groups;
    QList<ShortcutGroup> kept;
    for (const ShortcutGroup &source : groups) {
        ShortcutGroup result;
        result.title = source.title;
        for (const ShortcutItem &entry : source.items) {
            if (entry.name.toLower().contains(q) || entry.keys.join(QString()).toLower().contains(q)
                || entry.keys.join(QLatin1Char('+')).toLower().contains(q) || entry.glyphs.toLower().contains(q))
                result.items.append(entry);
        }
        // A group without a match is dropped whole, so no title stands over an empty list.
        if (!result.items.isEmpty())
            kept.append(result);
    }
    return kept;
}

const QList<ShortcutGroup> &ShortcutsSheet::leftGroups()
{
    // Built on the first call from the key constants above. Those are filled at start-up, so no
    // static initialiser elsewhere may call this before them.
    static const QList<ShortcutGroup> groups {
        group("RECORDING",
            {
                item("Start or stop recording", { ctrl, opt, cmd, QStringLiteral("R") }),
                item("Pause or resume", { ctrl, opt, cmd, QStringLiteral("P") }),
                item("Restart recording", { ctrl, opt, cmd, del }),
                item("Cancel the countdown", { QStringLiteral("Esc") }),
            }),
        group("APP",
            {
                item("Edit in Produce", { cmd, QStringLiteral("E") }),
                item("All projects", { cmd, QStringLiteral("O") }),
                item("Export", { shift, cmd, QStringLiteral("E") }),
                item("Settings", { cmd, QStringLiteral(",") }),
                item("This list", { cmd, QStringLiteral("/") }),
            }),
    };
    return groups;
}

const QList<ShortcutGroup> &ShortcutsSheet::rightGroups()
{
    static const QList<ShortcutGroup> groups {
        group("TIMELINE TOOLS",
            {
                item("Select", { QStringLiteral("V") }),
                item("Split", { QStringLiteral("S") }),
                item("Cut", { QStringLiteral("C") }),
                item("Text", { QStringLiteral("T") }),
                item("Shape", { QStringLiteral("R") }),
            }),
        group("PLAYBACK AND EDITING",
            {
                item("Play or pause", { QStringLiteral("Space") }),
                item("Undo", { cmd, QStringLiteral("Z") }),
                item("Redo", { shift, cmd, QStringLiteral("Z") }),
                item("Delete selected block", { del }),
                item("Add zoom at playhead", { QStringLiteral("Z") }),
                item("Add layout change", { QStringLiteral("L") }),
            }),
        group("TIMELINE VIEW",
            {
                item("Zoom in", { cmd, QStringLiteral("+") }),
                item("Zoom out", { cmd, minus }),
                item("Fit timeline", { shift, QStringLiteral("Z") }),
            }),
    };
    return groups;
}

// ---- printing

void ShortcutsPrintPage::paint(QPainter &painter)
{
    // These are points, not device pixels; the caller scales the painter. Nothing here starts a
    // new page, so the whole list has to fit in one height.
    constexpr double inset = 8;
    constexpr double childSpacing = 14;
    constexpr double lineGap = 4;
    const double contentWidth = width - 2 * inset;

    // Paired with the restore at the end, so the caller's painter keeps its own font, pen and
    // hints.
    painter.save();
    painter.fillRect(QRectF(0, 0, width, height), Qt::white);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const QFont title = Theme::font(20, QFont::Bold);
    const QFont heading = Theme::font(10, QFont::Bold);
    const QFont name = Theme::font(12);
    const QFont caps = Theme::font(12, QFont::DemiBold, true);

    double y = inset;
    painter.setFont(title);
    painter.setPen(Qt::black);
    painter.drawText(
        QRectF(inset, y, contentWidth, lineHeight(title)), Qt::AlignLeft | Qt::AlignVCenter, jobTitle);
    y += lineHeight(title);

    // A copy, so appending the right column leaves the shared static list as it was.
    QList<ShortcutGroup> all = ShortcutsSheet::leftGroups();
    all.append(ShortcutsSheet::rightGroups());
    for (const ShortcutGroup &group : all) {
        y += childSpacing;
        painter.setFont(heading);
        painter.setPen(systemGray);
        painter.drawText(QRectF(inset, y, contentWidth, lineHeight(heading)),
            Qt::AlignLeft | Qt::AlignVCenter, group.title);
        y += lineHeight(heading);
        // Name and caps share the row and are centred in it, so the taller font decides its
        // height.
        const double rowHeight = std::max(lineHeight(name), lineHeight(caps));
        for (const ShortcutItem &entry : group.items) {
            y += lineGap;
            const QRectF row(inset, y, contentWidth, rowHeight);
            // The heading left the pen grey.
            painter.setPen(Qt::black);
            painter.setFont(name);
            painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, entry.name);
            painter.setFont(caps);
            painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter, entry.keys.join(QLatin1Char(' ')));
            y += rowHeight;
        }
    }
    painter.restore();
}

namespace {

void preparePrinter(QPrinter &printer)
{
    // Letter is 612 x 792 points; margins of 36 leave 540 x 720, and the painter's origin is the
    // corner of that area.
    printer.setPageLayout(QPageLayout(
        QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(36, 36, 36, 36), QPageLayout::Point));
    printer.setDocName(ShortcutsPrintPage::jobTitle);
    printer.setCreator(QStringLiteral("Wendlow"));
}

// Whether the page was painted and the printer finished it.
bool paintPage(QPrinter &printer)
{
    QPainter painter;
    // Fails, for example, when the output file can't be opened.
    if (!painter.begin(&printer))
        return false;
    // The page is laid out in points; the printer's device pixels are finer.
    const double scale = printer.resolution() / 72.0;
    // At 1200 dpi the factor is 1200 / 72 = 16.67, so the inset of 8 points becomes about 133
    // device pixels.
    painter.scale(scale, scale);
    ShortcutsPrintPage::paint(painter);
    // Ending the painter finishes the document, so it must happen before the printer goes or the
    // file is moved.
    return painter.end();
}

} // namespace

void printShortcutsPage(QPrinter &printer)
{
    paintPage(printer);
}

void printShortcuts(QWidget *parent)
{
    // On the heap because open() returns at once, while the dialog goes on using the printer after
    // this function has ended.
    auto *printer = new QPrinter(QPrinter::HighResolution);
    preparePrinter(*printer);
    auto *dialog = new QPrintDialog(printer, parent);
    // Accepting and cancelling both end in the dialog's deletion, which in turn frees the printer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Print"));
    QObject::connect(dialog, &QDialog::accepted, dialog, [printer] { printShortcutsPage(*printer); });
    // destroyed comes from QObject's own destructor, after the dialog's destructor has run, so the
    // dialog is finished with the printer by then.
    QObject::connect(dialog, &QObject::destroyed, [printer] { delete printer; });
    dialog->open();
}

// Writes a hidden temporary file beside the target and renames it over the target once the
// document is complete. Readers of the path thus don't see half a PDF, and a failure before the
// rename leaves an existing file as it was.
bool printShortcutsToPdf(const QString &path)
{
    const QFileInfo target(path);
    // The same folder keeps the rename within one file system. For keys.pdf the name is .keys.pdf.
    // and six characters that replace the Xs.
    QTemporaryFile part(
        target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    // Opening creates the file and settles its name; before that fileName() has no real path to
    // give.
    if (!part.open())
        return false;
    // The printer opens the path itself. Closing doesn't delete the file; that waits for the
    // destructor, which also clears up after the failure returns below.
    part.close();

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(part.fileName());
    preparePrinter(printer);
    if (!paintPage(printer))
        return false;
    // std::rename replaces an existing target on POSIX systems, where QFile::rename would refuse.
    if (std::rename(QFile::encodeName(part.fileName()).constData(),
            QFile::encodeName(target.absoluteFilePath()).constData())
        != 0)
        return false;
    // The file now lives under the target's name, so there is no temporary left to remove.
    part.setAutoRemove(false);
    return true;
}

// ---- the sheet

ShortcutsSheet::ShortcutsSheet(QWidget *parent)
    : QWidget(parent)
    , m_left(leftGroups())
    , m_right(rightGroups())
{
    // The rounded corners leave pixels unpainted, so Qt has to draw what lies behind them.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::NoFocus);

    m_search = new LibSearchField(
        QStringLiteral("Search shortcuts"), sheetWidth - 2 * padding, searchHeight, this);
    m_print = new StyledButton(
        std::make_shared<LibButtonStyle>(false, false, 32, 12.5), QStringLiteral("Print"), this);
    m_done = new StyledButton(
        std::make_shared<LibButtonStyle>(true, false, 32, 12.5), QStringLiteral("Done"), this);

    connect(m_search, &LibSearchField::textChanged, this, &ShortcutsSheet::setQuery);
    connect(m_print, &QAbstractButton::clicked, this, [this] {
        // An action set from outside takes the place of the system print dialog.
        if (m_printAction)
            m_printAction();
        else
            printShortcuts(window());
    });
    connect(m_done, &QAbstractButton::clicked, this, &ShortcutsSheet::doneClicked);
    // Gives the sheet its first size and places the field and buttons, which have no layout to do
    // it.
    refresh();
}

void ShortcutsSheet::setQuery(const QString &query)
{
    // Also ends the loop with the search field: setText below may report its change back here, and
    // by then m_query already equals the new text.
    if (m_query == query)
        return;
    m_query = query;
    // True when the query comes from code; after typing, the field already holds it.
    if (m_search->text() != query)
        m_search->setText(query);
    refresh();
    // Sent last, so listeners find the columns and the size already up to date.
    Q_EMIT queryChanged();
}

QString ShortcutsSheet::noMatchText() const
{
    return QStringLiteral("No shortcuts match \u201C") + m_query + QStringLiteral("\u201D");
}

double ShortcutsSheet::columnHeight(const QList<ShortcutGroup> &groups) const
{
    double height = 0;
    for (const ShortcutGroup &group : groups)
        height += groupHeight(group);
    // Gaps stand between groups: three groups take two, and an empty column stays at 0.
    if (groups.size() > 1)
        height += groupSpacing * double(groups.size() - 1);
    return height;
}

double ShortcutsSheet::resultsHeight() const
{
    // The message is shown when both columns are empty; with one empty, the other still sets the
    // height.
    if (m_left.isEmpty() && m_right.isEmpty())
        return std::max(noMatchHeight, lineHeight(noMatchFont()));
    // The columns stand side by side, so the taller one counts.
    return std::max(columnHeight(m_left), columnHeight(m_right));
}

QSize ShortcutsSheet::sizeHint() const
{
    // Top to bottom in painting order: header, search field, results, footer, with padding at both
    // ends.
    const double height = padding + headerHeight() + sectionSpacing + searchHeight + sectionSpacing
        + resultsHeight() + sectionSpacing + footerHeight + padding;
    return { sheetWidth, int(std::ceil(height)) };
}

void ShortcutsSheet::refresh()
{
    // Filtered from the full lists, not from the last result, so shortening the query brings rows
    // back.
    m_left = filterShortcutGroups(leftGroups(), m_query);
    m_right = filterShortcutGroups(rightGroups(), m_query);
    const QSize size = sizeHint();
    setFixedSize(size);

    const double searchY = padding + headerHeight() + sectionSpacing;
    m_search->move(int(padding), int(searchY));
    // Counted from the bottom edge, so the footer moves with the height of the results.
    const double footerY = size.height() - padding - footerHeight;
    const QSize done = m_done->sizeHint();
    const QSize print = m_print->sizeHint();
    const int right = int(sheetWidth - padding);
    m_done->setGeometry(right - done.width(), int(footerY), done.width(), done.height());
    // Placed from the right edge inwards, 8 apart: with Done 70 wide and Print 60, Print starts
    // 138 left of the content's right edge.
    m_print->setGeometry(
        right - done.width() - 8 - print.width(), int(footerY), print.width(), print.height());
    // The rows can change while the size stays the same, and then no resize would cause a repaint.
    update();
}

// Runs y down the column in the steps columnHeight adds up. In each row the caps are placed first
// against the right edge, and the name gets the width that is left.
void ShortcutsSheet::paintColumn(
    QPainter &painter, const QList<ShortcutGroup> &groups, double x, double y, double width) const
{
    const QFont heading = groupTitleFont();
    const QFont name = itemFont();
    const QFontMetricsF nameMetrics(name);
    bool first = true;
    for (const ShortcutGroup &group : groups) {
        painter.setFont(heading);
        painter.setPen(groupTitle);
        painter.drawText(
            QRectF(x, y, width, lineHeight(heading)), Qt::AlignLeft | Qt::AlignVCenter, group.title);
        y += lineHeight(heading) + titleGap;
        for (const ShortcutItem &entry : group.items) {
            y += lineSpacing;
            const QRectF row(x, y, width, rowHeight);
            // Just the column's first row is highlighted, and each column has its own.
            if (first && highlights())
                RoundedShape::fill(painter, row, rowRadius, highlightFill);
            first = false;
            const QSizeF caps = ui::KeyChip::rowSize(entry.keys, capSpacing);
            const double capsX = row.right() - rowPadding - caps.width();
            ui::KeyChip::paintRow(
                painter, QPointF(capsX, row.center().y() - caps.height() / 2), entry.keys, capSpacing);
            // With caps starting at 200 and the name at 10, the name gets 200 - 12 - 10 = 178. The
            // floor of 0 covers caps so wide that nothing is left.
            const double nameWidth = std::max(0.0, capsX - nameToCaps - (row.left() + rowPadding));
            painter.setFont(name);
            painter.setPen(itemName);
            painter.drawText(QRectF(row.left() + rowPadding, row.top(), nameWidth, rowHeight),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                nameMetrics.elidedText(entry.name, Qt::ElideRight, nameWidth));
            y += rowHeight;
        }
        // Added after the last group too, where nothing follows it; columnHeight leaves it out.
        y += groupSpacing;
    }
}

void ShortcutsSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    RoundedShape::fill(painter, rect(), sheetRadius, sheetBackground);

    const double contentWidth = sheetWidth - 2 * padding;
    const double header = headerHeight();
    painter.setFont(titleFont());
    painter.setPen(sheetTitle);
    painter.drawText(QRectF(padding, padding, contentWidth, header), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("Keyboard shortcuts"));
    painter.setFont(subtitleFont());
    painter.setPen(sheetSubtitle);
    // The same rect as the title, aligned right, which centres both on one line.
    painter.drawText(QRectF(padding, padding, contentWidth, header),
        Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
        QStringLiteral("Also in Help \u203A Keyboard shortcuts"));

    // Has to agree with refresh and sizeHint, or the rows would run under the search field or the
    // footer.
    const double resultsY = padding + header + sectionSpacing + searchHeight + sectionSpacing;
    if (m_left.isEmpty() && m_right.isEmpty()) {
        painter.setFont(noMatchFont());
        painter.setPen(groupTitle);
        painter.drawText(
            QRectF(padding, resultsY, contentWidth, resultsHeight()), Qt::AlignCenter, noMatchText());
        return;
    }
    // What remains after the gap is halved: a content width of 620 with a gap of 20 would give two
    // columns of 300.
    const double columnWidth = (contentWidth - columnSpacing) / 2;
    paintColumn(painter, m_left, padding, resultsY, columnWidth);
    paintColumn(painter, m_right, padding + columnWidth + columnSpacing, resultsY, columnWidth);
}

// ---- the layer

ShortcutsOverlay::ShortcutsOverlay(AppState &app, QWidget *parent)
    : SheetOverlay(parent)
    , m_app(app)
    , m_sheet(new ShortcutsSheet)
{
    setObjectName(QStringLiteral("shortcuts"));
    setContent(m_sheet);
    // Clears the flag without hiding anything itself, so every way of closing passes through
    // follow.
    auto done = [this] { m_app.setShowShortcuts(false); };
    setDefaultAction(done);
    connect(m_sheet, &ShortcutsSheet::doneClicked, this, done);
    setShownWhile([this] { return m_app.showShortcuts(); });
    connect(&m_app, &AppState::showShortcutsChanged, this, &ShortcutsOverlay::follow);
    // A child that isn't hidden explicitly would appear when its parent is first shown.
    hide();
    // The flag may already be set before the connection exists.
    follow();
}

void ShortcutsOverlay::follow()
{
    if (!m_app.showShortcuts()) {
        hide();
        return;
    }
    // Already open: a repeated signal must not reset the query or take the focus again. isHidden
    // asks about this layer itself, so it still counts as open while its window is minimised or
    // hidden.
    if (!isHidden())
        return;
    const QString prepared = m_app.libraryUI().shortcutsQuery();
    // Set before showing, so the sheet opens at its final size. An empty text also clears what an
    // earlier opening left in the field.
    m_sheet->setQuery(prepared);
    // The prepared query serves one opening and is then cleared, so the next starts empty unless a
    // new one is set.
    if (!prepared.isEmpty())
        m_app.libraryUI().setShortcutsQuery(QString());
    show();
    // Asked for from another window (Settings): the main window comes forward with it.
    // (The screenshot harness shows its windows without activating them.)
    const bool windowshot = m_app.arguments().contains(QStringLiteral("-windowshot"));
    if (QWidget *host = window(); host && host != this && !host->isActiveWindow() && !windowshot) {
        // Raising alone doesn't bring back a minimised window.
        if (host->isMinimized())
            host->showNormal();
        host->raise();
        host->activateWindow();
    }
    // Comes after showing and activation, so typing goes straight to the search.
    m_sheet->searchField()->editor()->setFocus(Qt::OtherFocusReason);
}

} // namespace corvelle
