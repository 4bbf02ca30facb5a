#pragma once

#include <QChar>
#include <QSet>
#include <QString>

#include <optional>

namespace corvelle {

// One key press as the editor sees it: the typed key, lower-cased, and the modifier flags. The
// editor maps the platform's keys to these flags where events come in (Ctrl stands for `command`).
struct EditorKeyPress {
    QString key;
    bool command = false;
    bool shift = false;
    bool option = false;
    bool control = false;

    EditorKeyPress() = default;
    explicit EditorKeyPress(const QString &key, bool command = false, bool shift = false, bool option = false,
                            bool control = false)
        : key(key.toLower())
        , command(command)
        , shift(shift)
        , option(option)
        , control(control)
    {
    }

    bool operator==(const EditorKeyPress &) const = default;
};

struct EditorCommand {
    enum class Kind { tool, addZoomAtPlayhead, addLayoutAtPlayhead, timelineZoomIn, timelineZoomOut, fitTimeline };

    Kind kind = Kind::tool;
    QChar toolLetter; // the tool's letter; null for every other kind

    static EditorCommand tool(QChar letter) { return {Kind::tool, letter}; }
    static EditorCommand of(Kind kind) { return {kind, QChar()}; }

    bool operator==(const EditorCommand &) const = default;
};

// The editor's single-key shortcuts and its command-key timeline zoom, apart from any widget.
namespace EditorKeyMap {

// Tool letters: v select, s split, c cut, t text, r shape.
const QSet<QString> &toolKeys();
inline constexpr double zoomStep = 0.12;

// The command a press stands for, or none (the press is then left to the rest of the application).
std::optional<EditorCommand> command(const EditorKeyPress &press, bool textFieldFocused);
// The timeline zoom one step in or out, kept within 0...1.
double zoomed(double level, bool zoomIn);

} // namespace EditorKeyMap

} // namespace corvelle
