/*
 * Maps a key press to at most one editor command and computes timeline zoom steps, keeping no
 * state between calls. Refusals come first, then the command-key zoom keys, then plain keys, so a
 * command press never falls through to the tool letters.
 */
#include "core/automation/editor_key_map.h"

#include <algorithm>

namespace corvelle::EditorKeyMap {

const QSet<QString> &toolKeys()
{
    static const QSet<QString> keys{QStringLiteral("v"), QStringLiteral("s"), QStringLiteral("c"),
                                    QStringLiteral("t"), QStringLiteral("r")};
    return keys;
}

std::optional<EditorCommand> command(const EditorKeyPress &press, bool textFieldFocused)
{
    using Kind = EditorCommand::Kind;
    if (press.option || press.control)
        return std::nullopt;
    // A field being edited keeps every key, the command-key zoom included.
    if (textFieldFocused)
        return std::nullopt;
    const QString &key = press.key;
    if (press.command) {
        // Shift is not tested in this branch, so plus works whether it arrives shifted or as a
        // bare equals sign.
        if (key == u"+" || key == u"=")
            return EditorCommand::of(Kind::timelineZoomIn);
        if (key == u"-" || key == u"\u2212" || key == u"_")
            return EditorCommand::of(Kind::timelineZoomOut);
        return std::nullopt;
    }
    if (key == u"z")
        return EditorCommand::of(press.shift ? Kind::fitTimeline : Kind::addZoomAtPlayhead);
    // Shift with z was handled above; every other shifted key is refused.
    if (press.shift)
        return std::nullopt;
    if (key == u"l")
        return EditorCommand::of(Kind::addLayoutAtPlayhead);
    if (toolKeys().contains(key))
        return EditorCommand::tool(key.front());
    return std::nullopt;
}

double zoomed(double level, bool zoomIn)
{
    // Clamping shortens the last step: 0.95 zoomed in gives 1.0, not 1.07.
    return std::clamp(level + (zoomIn ? zoomStep : -zoomStep), 0.0, 1.0);
}

} // namespace corvelle::EditorKeyMap
