/*
 * Lays out and paints four icon buttons, two measured from the top and two from the bottom, and
 * tints the one that matches the current pane. active() derives the lit id from AppState each time
 * it is asked, so no selection is stored that could go stale. relayout() supplies the ids and
 * rectangles that paintEvent() later matches against that answer.
 */
#include "app/window/icon_rail.h"

#include "app/state/app_state.h"
#include "app/ui/key_names.h"
#include "app/ui/rounded_shape.h"
#include "app/window/shell_nav.h"

#include <QPainter>

namespace corvelle {

namespace {

const QColor entryText(0xC9, 0xC9, 0xD1);
const QColor activeSymbol(0xA8, 0x95, 0xFF);
const QColor activeFill(0x2A, 0x24, 0x40);
constexpr QSizeF itemSize(40, 36);
const QColor panelFill(0x17, 0x17, 0x1C);
const QColor panelStroke(0x26, 0x26, 0x2E);

// Maps an entry id from relayout() to its symbol name. An unknown id gives an empty string.
QString symbolOf(const QString &id)
{
    static const QHash<QString, QString> symbols{
        { QStringLiteral("projects"), QStringLiteral("square.grid.2x2") },
        { QStringLiteral("clips"), QStringLiteral("film") },
        { QStringLiteral("presets"), QStringLiteral("paintpalette") },
        { QStringLiteral("settings"), QStringLiteral("gearshape") },
    };
    return symbols.value(id);
}

} // namespace

SidebarRail::SidebarRail(AppState &app, QWidget *parent)
    : NavList(parent)
    , m_app(app)
{
    // Both signals matter because active() reads the pane and the document: opening or closing a
    // document can change the lit entry while the pane stays the editor.
    connect(&app, &AppState::paneChanged, this, &SidebarRail::refresh);
    connect(&app, &AppState::documentChanged, this, &SidebarRail::refresh);
    refresh();
}

// Returns an empty string for the record pane, for instance, or for the editor with a document
// open. No entry has an empty id, so paintEvent() then lights nothing.
QString SidebarRail::active() const
{
    if (m_app.pane() == MainPane::projects || (m_app.pane() == MainPane::editor && !m_app.document()))
        return QStringLiteral("projects");
    if (m_app.pane() == MainPane::clips)
        return QStringLiteral("clips");
    return {};
}

// At the rail width of 56 the 40-wide items start at x = 8. With a height of 400 the item tops are
// 12 and 54 from above, then 310 and 352 from below. The tip goes into the structured TipText,
// which can carry key caps, and the plain text before it stays empty.
void SidebarRail::relayout()
{
    m_entries.clear();
    const double x = (width() - itemSize.width()) / 2;
    const double top = 12;
    const double bottom = height() - 12;
    m_entries.append({ QStringLiteral("projects"), QRectF(QPointF(x, top), itemSize),
                       [this] { m_app.setPane(MainPane::projects); }, {},
                       TipText{ QStringLiteral("All projects"), KeyNames::caps(QStringLiteral("⌘O")), {} } });
    m_entries.append({ QStringLiteral("clips"), QRectF(QPointF(x, top + itemSize.height() + 6), itemSize),
                       [this] { m_app.setPane(MainPane::clips); }, {}, TipText{ QStringLiteral("All clips"), {}, {} } });
    m_entries.append({ QStringLiteral("presets"), QRectF(QPointF(x, bottom - 2 * itemSize.height() - 6), itemSize),
                       [this] { ShellNav::openPresets(m_app); }, {}, TipText{ QStringLiteral("Presets"), {}, {} } });
    m_entries.append({ QStringLiteral("settings"), QRectF(QPointF(x, bottom - itemSize.height()), itemSize),
                       [this] { ShellNav::openSettings(m_app); }, {},
                       TipText{ QStringLiteral("Settings"), KeyNames::caps(QStringLiteral("⌘,")), {} } });
}

// The frame affects painting alone; the entries keep their places, so a repaint is enough.
void SidebarRail::setFramed(bool framed)
{
    m_framed = framed;
    update();
}

void SidebarRail::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_framed)
        RoundedShape::fill(painter, rect(), 14, panelFill);
    const QString lit = active();
    for (const Entry &e : std::as_const(m_entries)) {
        const bool on = e.id == lit;
        if (on)
            RoundedShape::fill(painter, e.rect, 8, activeFill);
        ShellNav::paintSymbol(painter, symbolOf(e.id), e.rect.center(), 16, on ? activeSymbol : entryText,
                              devicePixelRatioF());
    }
    // The border comes last so that it lies over the panel fill and the item backgrounds.
    if (m_framed)
        RoundedShape::border(painter, rect(), 14, panelStroke);
}

} // namespace corvelle
