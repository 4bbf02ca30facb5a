/*
 * Lays out and paints a vertical strip of five icon buttons, three hung from the top edge and two
 * from the bottom. relayout() rebuilds the entries with their rectangles, actions and tip texts,
 * and paintEvent() draws from that same list, so the picture and the geometry cannot drift apart.
 * A library change triggers a refresh, because the first entry's tip names the most recent
 * project.
 */
#include "app/window/folded_sidebar.h"

#include "app/state/app_state.h"
#include "app/ui/rounded_shape.h"
#include "app/window/shell_nav.h"

#include <QPainter>

namespace corvelle {

namespace {

const QColor fill(0x17, 0x17, 0x1C);
const QColor stroke(0x26, 0x26, 0x2E);
const QColor icon(0xA0, 0xA0, 0xAD);
constexpr double side = 36;

} // namespace

FoldedSidebar::FoldedSidebar(AppState &app, QWidget *parent)
    : NavList(parent)
    , m_app(app)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(&app, &AppState::libraryChanged, this, &FoldedSidebar::refresh);
    refresh();
}

// Rebuilds the entries from scratch, hence the clear() at the start. At the rail width of 52 the
// 36-wide squares start at x = (52 - 36) / 2 = 8, and the top three sit at y = 12, 54 and 96,
// which is a step of 36 plus a gap of 6.
void FoldedSidebar::relayout()
{
    m_entries.clear();
    const double x = (width() - side) / 2;
    const QList<LibraryItem> recent = m_app.recentProjects();
    const QString recentName = recent.isEmpty() ? QStringLiteral("none yet") : recent.first().name;
    m_entries.append({ QStringLiteral("recent"), QRectF(x, 12, side, side),
                       [this] {
                           // The list is read again when the action runs, so the click opens
                           // whatever is most recent by then. With no recent project the click
                           // does nothing.
                           const QList<LibraryItem> items = m_app.recentProjects();
                           if (!items.isEmpty())
                               m_app.open(items.first().bundle);
                       },
                       QStringLiteral("Recent projects: ") + recentName });
    m_entries.append({ QStringLiteral("projects"), QRectF(x, 12 + side + 6, side, side),
                       [this] { m_app.setPane(MainPane::projects); }, QStringLiteral("All projects") });
    m_entries.append({ QStringLiteral("clips"), QRectF(x, 12 + 2 * (side + 6), side, side),
                       [this] { m_app.setPane(MainPane::clips); }, QStringLiteral("All clips") });
    // The bottom group is measured upwards from the lower edge. At a height of 400, settings
    // starts at 352, presets at 310 and the divider at 303, leaving 6 between the line and the
    // presets square.
    const double settingsTop = height() - 12 - side;
    const double presetsTop = settingsTop - 6 - side;
    m_divider = QRectF((width() - 28) / 2.0, presetsTop - 6 - 1, 28, 1);
    m_entries.append({ QStringLiteral("presets"), QRectF(x, presetsTop, side, side),
                       [this] { ShellNav::openPresets(m_app); }, QStringLiteral("Presets") });
    m_entries.append({ QStringLiteral("settings"), QRectF(x, settingsTop, side, side),
                       [this] { ShellNav::openSettings(m_app); }, QStringLiteral("Settings") });
}

void FoldedSidebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    RoundedShape::fill(painter, rect(), 14, fill);
    // Keyed by the ids given in relayout(). An id without a row here yields an empty symbol name,
    // so a new entry needs a row as well.
    static const QHash<QString, QString> symbols{
        { QStringLiteral("recent"), QStringLiteral("film") },
        { QStringLiteral("projects"), QStringLiteral("square.grid.2x2") },
        { QStringLiteral("clips"), QStringLiteral("film.stack") },
        { QStringLiteral("presets"), QStringLiteral("paintpalette") },
        { QStringLiteral("settings"), QStringLiteral("gearshape") },
    };
    for (const Entry &e : std::as_const(m_entries))
        ShellNav::paintSymbol(painter, symbols.value(e.id), e.rect.center(), 16, icon, devicePixelRatioF());
    painter.fillRect(m_divider, stroke);
    RoundedShape::border(painter, rect(), 14, stroke);
}

} // namespace corvelle
