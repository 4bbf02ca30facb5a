#pragma once

#include "core/automation/editor_key_map.h"

#include <QList>
#include <QObject>

#include <optional>

class QKeyEvent;
class QShortcut;
class QWidget;

namespace corvelle {

class AppState;

// The editor's keyboard. A key monitor (an application event filter, installed while the editor
// shows) offers each single-character key press of the "main" window to the key map and runs the
// command, swallowing the press; it accepts the ShortcutOverride of such a press so it wins over the
// menus. Commands: a zoom or a layout change at the playhead, the timeline zoom, the timeline tools.
// Then the invisible buttons, window shortcuts on the editor, idle while the design notes show or a
// field has the keyboard: Space plays or pauses, Backspace and Delete delete the selection, the arrows
// step one frame (60 with Shift), Escape clears the selection, the armed callout and the style picker
// and picks the Select tool.
class EditorShortcuts : public QObject
{
    Q_OBJECT

public:
    EditorShortcuts(AppState &app, QWidget *editor);
    ~EditorShortcuts() override;

    // Installs or removes the key monitor.
    void setMonitoring(bool on);
    bool monitoring() const { return m_monitoring; }

    // The press a key event stands for: its key (QKeyEvent::key, as text() holds control characters
    // under Ctrl), Ctrl as command, Alt as option, Meta as control; none when it is not one character.
    static std::optional<EditorKeyPress> pressFor(const QKeyEvent &event);
    // Whether a text field, a text view or a spin box has the keyboard.
    static bool fieldHasKeyboard();

    // The command the handler would run for the press, none when it passes it on.
    std::optional<EditorCommand> commandFor(const EditorKeyPress &press, bool fieldFocused) const;
    // The handler: runs the press's command; answers whether it handled it.
    bool handle(const EditorKeyPress &press, bool fieldFocused);
    void escape();

    const QList<QShortcut *> &buttons() const { return m_buttons; }
    bool buttonsEnabled() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addButton(const QKeySequence &key, std::function<void()> action);
    void updateEnabled();

    AppState &m_app;
    QWidget *m_editor;
    QList<QShortcut *> m_buttons;
    bool m_monitoring = false;
};

} // namespace corvelle
