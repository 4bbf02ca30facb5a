/*
 * Builds the wide navigation column in two steps. relayout() turns the widget's size and the
 * recent projects into entries, header, divider and footnote rectangles, and paintEvent() draws
 * from those stored rectangles. The upper part is stacked downwards from the top and the lower
 * part upwards from the bottom, so the space between them absorbs changes in height. Entry ids
 * link the steps: fixed ids select a title and symbol, while a \"project:\" prefix marks a recent
 * project and carries its name.
 */
#include "app/window/library_column.h"

#include "app/state/app_state.h"
#include "app/ui/key_names.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/theme.h"
#include "app/window/shell_nav.h"

#include <QFontMetricsF>
#include <QPainter>

namespace corvelle {

namespace {

const QColor hairline(0x22, 0x22, 0x2A);
const QColor headerText(0x8A, 0x8A, 0x96);
const QColor entryText(0xC9, 0xC9, 0xD1);
const QColor projectText(0xA0, 0xA0, 0xAD);
const QColor mutedText(0x6A, 0x6A, 0x76);
const QColor inactiveSymbol(0x7A, 0x7A, 0x86);
const QColor activeSymbol(0xA8, 0x95, 0xFF);

constexpr double padX = 10;
constexpr double padY = 14;
constexpr double spacing = 4;
constexpr double entryHeight = 30;
constexpr double rowHeight = 28;

// Used both for measuring in relayout() and for drawing in paintEvent(); the two must agree, or
// the header text would not fit the space reserved for it.
QFont headerFont()
{
    QFont font = Theme::font(10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return font;
}

const QString footnote = QStringLiteral("Everything stays on this computer");

} // namespace

LibrarySidebar::LibrarySidebar(AppState &app, const QColor &activeRow, QWidget *parent)
    : NavList(parent)
    , m_app(app)
    , m_activeRow(activeRow)
{
    ShellNav::setNoteTarget(this, QStringLiteral("sidebar"));
    // A library change can alter the recent projects and a pane change moves the highlight, so
    // both lead to a refresh.
    connect(&app, &AppState::libraryChanged, this, &LibrarySidebar::refresh);
    connect(&app, &AppState::paneChanged, this, &LibrarySidebar::refresh);
    refresh();
}

// Every pane other than clips counts as projects. That covers the editor without a document, for
// which the main view shows the projects screen.
QString LibrarySidebar::highlighted() const
{
    return m_app.pane() == MainPane::clips ? QStringLiteral("clips") : QStringLiteral("projects");
}

void LibrarySidebar::relayout()
{
    m_entries.clear();
    // Takes off the padding on both sides and the 1-wide trailing hairline: a column of 200 gives
    // entries of 179. The clamp keeps the width from going negative while the widget is still
    // tiny.
    const double width = std::max(0.0, this->width() - 2 * padX - 1);
    const double headerHeight = QFontMetricsF(headerFont()).height();
    // Starts below the first header, which has no stored rectangle; paintEvent() places it again
    // from padY and the same font height.
    double y = padY + headerHeight + spacing;
    m_entries.append({ QStringLiteral("projects"), QRectF(padX, y, width, entryHeight),
                       [this] { m_app.setPane(MainPane::projects); }, {},
                       TipText{ QStringLiteral("All projects"), KeyNames::caps(QStringLiteral("⌘O")), {} } });
    y += entryHeight + spacing;
    m_entries.append({ QStringLiteral("clips"), QRectF(padX, y, width, entryHeight),
                       [this] { m_app.setPane(MainPane::clips); }, {}, TipText{ QStringLiteral("All clips"), {}, {} } });
    // The extra 10 sets the recent projects apart from the two library entries.
    y += entryHeight + spacing + 10;
    m_projectsHeader = QRectF(padX, y, width, headerHeight);
    y += headerHeight + spacing;
    // mid() copes with fewer than three projects and returns what there is, so an empty library
    // leaves the header with no rows below it.
    const QList<LibraryItem> recent = m_app.recentProjects().mid(0, 3);
    for (int i = 0; i < recent.size(); ++i) {
        // The lambda keeps its own copy of the bundle, since the list it came from is gone by the
        // time of a click.
        const ProjectBundle bundle = recent[i].bundle;
        m_entries.append({ QStringLiteral("project:") + recent[i].name, QRectF(padX, y, width, rowHeight),
                           [this, bundle] { m_app.open(bundle); }, {} });
        y += rowHeight + spacing;
    }

    const double footHeight = QFontMetricsF(Theme::font(10.5)).height();
    // 10 from the leading edge is the column's own padding: inset once more, the text at its natural width
    // ran up to the trailing line. It may run into the trailing padding, not past the line.
    m_footnote = QRectF(padX, height() - padY - footHeight, this->width() - 1 - padX, footHeight);
    // Works upwards from the footnote. With a height of 600 and a footnote 14 high, the footnote
    // starts at 572, settings at 538, presets at 504 and the divider at 491.
    const double settingsTop = m_footnote.top() - 4 - entryHeight;
    const double presetsTop = settingsTop - spacing - entryHeight;
    m_entries.append({ QStringLiteral("presets"), QRectF(padX, presetsTop, width, entryHeight),
                       [this] { ShellNav::openPresets(m_app); }, {} });
    m_entries.append({ QStringLiteral("settings"), QRectF(padX, settingsTop, width, entryHeight),
                       [this] { ShellNav::openSettings(m_app); }, {} });
    m_divider = QRectF(padX, presetsTop - spacing - 8 - 1, width, 1);

    // Project rows are left out, so the names handed over are limited to the four fixed entries
    // and do not depend on what the user calls a project.
    QHash<QString, QRectF> notes;
    for (const Entry &e : std::as_const(m_entries)) {
        if (!e.id.startsWith(QStringLiteral("project:")))
            notes.insert(QStringLiteral("sidebar.") + e.id, e.rect);
    }
    ShellNav::setNoteTargets(this, notes);
}

void LibrarySidebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double ratio = devicePixelRatioF();
    painter.setFont(headerFont());
    painter.setPen(headerText);
    const double headerHeight = QFontMetricsF(headerFont()).height();
    painter.drawText(QRectF(padX, padY, m_projectsHeader.width(), headerHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("LIBRARY"));
    painter.drawText(m_projectsHeader, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("RECENT PROJECTS"));

    // Holds the title and symbol for each fixed id from relayout(); an id missing here would be
    // drawn with neither.
    static const QHash<QString, std::pair<QString, QString>> labels{
        { QStringLiteral("projects"), { QStringLiteral("All projects"), QStringLiteral("square.grid.2x2") } },
        { QStringLiteral("clips"), { QStringLiteral("All clips"), QStringLiteral("film") } },
        { QStringLiteral("presets"), { QStringLiteral("Presets"), QStringLiteral("paintpalette") } },
        { QStringLiteral("settings"), { QStringLiteral("Settings"), QStringLiteral("gearshape") } },
    };
    const QString lit = highlighted();
    const QFont entryFont = Theme::font(12.5, QFont::Medium);
    const QFont projectFont = Theme::font(12.5);
    for (const Entry &e : std::as_const(m_entries)) {
        const QRectF inner = e.rect.adjusted(10, 0, -10, 0);
        if (e.id.startsWith(QStringLiteral("project:"))) {
            painter.setFont(projectFont);
            painter.setPen(projectText);
            // Skips the eight characters of \"project:\", so \"project:Demo\" is drawn as
            // \"Demo\". Changing the prefix means changing this number too.
            const QString name = e.id.mid(8);
            painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetricsF(projectFont).elidedText(name, Qt::ElideRight, inner.width()));
            continue;
        }
        const auto [title, symbol] = labels.value(e.id);
        const bool on = e.id == lit;
        if (on)
            RoundedShape::fill(painter, e.rect, 7, m_activeRow);
        painter.setFont(entryFont);
        painter.setPen(on ? Theme::text() : entryText);
        // Leaves 20 free at the right. The symbol is centred 6 in from the inner edge, so at size
        // 12 it takes up the last 12 and a gap of 8 remains after the title.
        painter.drawText(inner.adjusted(0, 0, -20, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
        ShellNav::paintSymbol(painter, symbol, QPointF(inner.right() - 6, inner.center().y()), 12,
                              on ? activeSymbol : inactiveSymbol, ratio);
    }

    painter.fillRect(m_divider, hairline);
    painter.setFont(Theme::font(10.5));
    painter.setPen(mutedText);
    painter.drawText(m_footnote, Qt::AlignLeft | Qt::AlignVCenter, footnote);
    // Fills the 1-wide strip that relayout() subtracted from the entry and footnote widths.
    painter.fillRect(QRectF(width() - 1, 0, 1, height()), hairline);
}

} // namespace corvelle
