/*
 * Turns the Theme colours into a QPalette and installs it on the whole application along with the
 * Fusion style and the body font.
 */
#include "app/window/dark_look.h"

#include "app/ui/theme.h"

#include <QApplication>
#include <QStyleFactory>

namespace corvelle {

namespace {

// The opacity of a disabled control's label.
constexpr double disabledOpacity = 0.4;

} // namespace

// Setting a role without naming a colour group writes it for the active, inactive and disabled
// groups alike, so the disabled overrides have to come last or the general colours would replace
// them.
QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, Theme::windowBackground());
    palette.setColor(QPalette::WindowText, Theme::text());
    palette.setColor(QPalette::Base, Theme::surface());
    palette.setColor(QPalette::AlternateBase, Theme::raised());
    palette.setColor(QPalette::Text, Theme::text());
    palette.setColor(QPalette::Button, Theme::raised());
    palette.setColor(QPalette::ButtonText, Theme::text());
    palette.setColor(QPalette::Highlight, Theme::accent());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, Theme::raisedHigh());
    palette.setColor(QPalette::ToolTipText, Theme::text());
    palette.setColor(QPalette::PlaceholderText, Theme::textTertiary());
    const QColor disabledText = Theme::withOpacity(Theme::text(), disabledOpacity);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                           QPalette::HighlightedText, QPalette::PlaceholderText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, Theme::raisedHigh());
    return palette;
}

void applyDarkLook(QApplication &application)
{
    // The style goes in before the palette because QApplication can reset its colours when the
    // style changes, which would undo darkPalette(). The application takes ownership of the style
    // object.
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    application.setPalette(darkPalette());
    application.setFont(Theme::bodyFont());
}

} // namespace corvelle
