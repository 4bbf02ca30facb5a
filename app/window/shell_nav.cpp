/*
 * Opens the auxiliary windows, draws symbols and ties tips to controls that are painted rather
 * than being widgets. TipHotspots::set makes a child widget per rect, records it in a process-wide
 * list and offers it to the registered attacher. setTipAttacher goes through that list again, so
 * hotspots and attacher may come in either order. The list holds QPointers, so a hotspot deleted
 * with its owner turns null and is pruned later.
 */
#include "app/window/shell_nav.h"

#include "app/state/app_state.h"
#include "app/ui/note_target.h"
#include "app/ui/symbols.h"
#include "app/window/auxiliary_windows.h"
#include "app/window/main_view.h"
#include "app/window/privacy_sheet.h"

#include <QPainter>
#include <QVariant>
#include <QWidget>

namespace corvelle::ShellNav {

namespace {

bool windowshot(const AppState &app)
{
    return app.arguments().contains(QStringLiteral("-windowshot"));
}

} // namespace

TipAttacher &tipAttacher()
{
    static TipAttacher attacher;
    return attacher;
}

void openPresets(AppState &app)
{
    // The lambda holds app by reference, so app must outlive every use of it.
    AuxiliaryWindows::openWindow(QStringLiteral("presets"), QStringLiteral("Presets"), QSize(460, 700), QSize(400, 420),
                                 [&app] { return MainView::makePane(MainPane::presets, app, nullptr); }, windowshot(app));
}

void openSettings(AppState &app)
{
    QWidget *window = AuxiliaryWindows::openWindow(
        QStringLiteral("settings"), QStringLiteral("Settings"), QSize(780, 700), QSize(640, 480),
        [&app] { return MainView::makePane(MainPane::settings, app, nullptr); }, windowshot(app));
    // Runs on each opening; attach returns the sheet already there if the window has one.
    PrivacySheet::attach(window, app.libraryUI());
}

void paintSymbol(QPainter &painter, const QString &name, QPointF centre, double side, const QColor &color,
                 double devicePixelRatio)
{
    const QImage image = Symbols::image(name, side, color, devicePixelRatio);
    if (image.isNull())
        return;
    // The image is measured in device pixels: 32 at a ratio of 2 draws 16 wide, so centred on
    // (100, 50) it starts at (92, 42).
    const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
    painter.drawImage(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size), image);
}

const char *const tipAttachedProperty = "corvelleTipAttached";

// Gives a hotspot to the attacher once: a tip layer filters the hotspot's events, twice would show
// two tips.
void attach(QWidget *hotspot, const TipText &tip)
{
    // Without an attacher the hotspot stays unmarked, which lets setTipAttacher pick it up later.
    if (!tipAttacher() || !hotspot || hotspot->property(tipAttachedProperty).toBool())
        return;
    // The mark stays for the widget's life, so a replacement attacher gets just the hotspots not
    // yet handed out.
    hotspot->setProperty(tipAttachedProperty, true);
    tipAttacher()(hotspot, tip);
}

// Every hotspot alive, so an attacher registered after some were made still reaches them.
QList<std::pair<QPointer<QWidget>, TipText>> &liveHotspots()
{
    static QList<std::pair<QPointer<QWidget>, TipText>> hotspots;
    return hotspots;
}

void setTipAttacher(TipAttacher attacher)
{
    tipAttacher() = std::move(attacher);
    auto &live = liveHotspots();
    live.removeIf([](const auto &entry) { return entry.first.isNull(); });
    for (const auto &[hotspot, tip] : std::as_const(live))
        attach(hotspot, tip);
}

void TipHotspots::set(const QList<std::pair<QRectF, TipText>> &tips)
{
    while (m_hotspots.size() > tips.size()) {
        // The owner may have deleted the widget already; deleteLater keeps it valid through an
        // event it may be handling.
        if (QWidget *gone = m_hotspots.takeLast().first)
            gone->deleteLater();
    }
    for (int i = 0; i < tips.size(); ++i) {
        const auto &[rect, tip] = tips[i];
        // A living hotspot with the same tip at the same index is just moved, which keeps its
        // attached tip. Going from tips A, B to A, C moves the first, and replaces the second.
        if (i < m_hotspots.size() && m_hotspots[i].first && m_hotspots[i].second == tip) {
            m_hotspots[i].first->setGeometry(rect.toAlignedRect());
            continue;
        }
        auto *hotspot = new QWidget(m_owner);
        // toAlignedRect rounds outwards: x from 10.4 to 30.6 becomes 10 to 31, so the painted
        // control stays covered.
        hotspot->setGeometry(rect.toAlignedRect());
        hotspot->show();
        liveHotspots().removeIf([](const auto &entry) { return entry.first.isNull(); });
        liveHotspots().append({ hotspot, tip });
        attach(hotspot, tip);
        if (i < m_hotspots.size()) {
            if (m_hotspots[i].first)
                m_hotspots[i].first->deleteLater();
            // Replaced in place, so index i goes on standing for rect i.
            m_hotspots[i] = { hotspot, tip };
        } else {
            m_hotspots.append({ hotspot, tip });
        }
    }
}

QList<QWidget *> TipHotspots::widgets() const
{
    QList<QWidget *> out;
    // An entry is null if its widget was deleted elsewhere.
    for (const auto &[widget, tip] : m_hotspots)
        out.append(widget);
    return out;
}

} // namespace corvelle::ShellNav
