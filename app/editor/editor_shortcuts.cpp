/*
 * Runs the editor's keyboard commands by two routes. Space, Delete, Backspace, the arrows and
 * Escape are QShortcuts, switched off together while design notes are active or a field is being
 * typed in. Character keys go through an event filter on the application, which works only after
 * setMonitoring(true): the filter turns the event into an EditorKeyPress, commandFor() decides
 * whether it means something now, and handle() carries it out. A press passes the filter twice,
 * first as ShortcutOverride to claim it and then as KeyPress to run it.
 */
#include "app/editor/editor_shortcuts.h"

#include "app/document/player_controller.h"
#include "app/state/app_state.h"
#include "app/state/design_notes_store.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>

namespace corvelle {

EditorShortcuts::EditorShortcuts(AppState &app, QWidget *editor)
    : QObject(editor)
    , m_app(app)
    , m_editor(editor)
{
    addButton(QKeySequence(Qt::Key_Space), [this] { m_app.player().togglePlay(); });
    for (Qt::Key key : { Qt::Key_Backspace, Qt::Key_Delete }) {
        addButton(QKeySequence(key), [this] {
            if (ProjectDocument *doc = m_app.document())
                doc->deleteSelection();
        });
    }
    // Plain arrows step by 1 and Shift makes it 60, in the player's own unit.
    addButton(QKeySequence(Qt::Key_Left), [this] { m_app.player().step(-1); });
    addButton(QKeySequence(Qt::Key_Right), [this] { m_app.player().step(1); });
    addButton(QKeySequence(Qt::SHIFT | Qt::Key_Left), [this] { m_app.player().step(-60); });
    addButton(QKeySequence(Qt::SHIFT | Qt::Key_Right), [this] { m_app.player().step(60); });
    addButton(QKeySequence(Qt::Key_Escape), [this] { escape(); });
    connect(&m_app.designNotes(), &DesignNotesStore::activeChanged, this, &EditorShortcuts::updateEnabled);
    connect(&m_app, &AppState::typingInFieldChanged, this, &EditorShortcuts::updateEnabled);
    // The two signals report only changes, so the starting state is set by hand.
    updateEnabled();
}

EditorShortcuts::~EditorShortcuts()
{
    setMonitoring(false);
}

// The shortcut is a child of the editor, which deletes it; m_buttons only keeps pointers for
// updateEnabled(). Auto-repeat lets a held arrow key go on stepping, and it applies to the other
// keys too.
void EditorShortcuts::addButton(const QKeySequence &key, std::function<void()> action)
{
    auto *shortcut = new QShortcut(key, m_editor);
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setAutoRepeat(true);
    connect(shortcut, &QShortcut::activated, this, std::move(action));
    m_buttons.append(shortcut);
}

bool EditorShortcuts::buttonsEnabled() const
{
    return !m_app.designNotes().active() && !m_app.typingInField();
}

void EditorShortcuts::updateEnabled()
{
    const bool enabled = buttonsEnabled();
    for (QShortcut *shortcut : std::as_const(m_buttons))
        shortcut->setEnabled(enabled);
}

// Calling it again with the same value does nothing. Without an application object it returns
// before m_monitoring changes, so the flag keeps telling whether the filter was installed.
void EditorShortcuts::setMonitoring(bool on)
{
    if (on == m_monitoring || !qApp)
        return;
    m_monitoring = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

// Gives the character of the key, not the typed text: Qt's code for a letter is its capital, so
// "z" and Shift+Z both give "Z" and differ only in the shift flag. Space is left out because it
// has its own QShortcut; Escape, Delete and the arrows fall out by their codes.
std::optional<EditorKeyPress> EditorShortcuts::pressFor(const QKeyEvent &event)
{
    // Composed input of several characters passes on.
    if (event.text().size() > 1)
        return std::nullopt;
    const int key = event.key();
    // Keys without a character (arrows, function keys, modifiers) sit at 0x01000000 and above.
    if (key <= 0 || key >= 0x01000000 || key == Qt::Key_Space)
        return std::nullopt;
    const QString character = QString(QChar(char16_t(key)));
    const Qt::KeyboardModifiers mods = event.modifiers();
    return EditorKeyPress(character, mods.testFlag(Qt::ControlModifier), mods.testFlag(Qt::ShiftModifier),
                          mods.testFlag(Qt::AltModifier), mods.testFlag(Qt::MetaModifier));
}

bool EditorShortcuts::fieldHasKeyboard()
{
    QWidget *focus = QApplication::focusWidget();
    return qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus)
        || qobject_cast<QAbstractSpinBox *>(focus);
}

// Only decides and changes nothing, as the filter asks it for the ShortcutOverride and again
// through handle() for the KeyPress. Typing counts if either the live focus or the application's
// own flag says so.
std::optional<EditorCommand> EditorShortcuts::commandFor(const EditorKeyPress &press, bool fieldFocused) const
{
    const bool focused = fieldFocused || m_app.typingInField();
    const std::optional<EditorCommand> command = EditorKeyMap::command(press, focused);
    if (!command)
        return std::nullopt;
    if (m_app.pane() != MainPane::editor || m_app.designNotes().active() || m_app.showShortcuts())
        return std::nullopt;
    // A letter that belongs to no tool is refused here; otherwise handle() would report it as done
    // and swallow the key without effect.
    if (command->kind == EditorCommand::Kind::tool) {
        const QList<TimelineTool> tools = allTimelineTools();
        const bool known = std::any_of(tools.begin(), tools.end(), [&](TimelineTool t) { return keyLetter(t) == command->toolLetter; });
        if (!known)
            return std::nullopt;
    }
    return command;
}

// True means the key is used up. That is also the answer when a command needs a document and none
// is open.
bool EditorShortcuts::handle(const EditorKeyPress &press, bool fieldFocused)
{
    const std::optional<EditorCommand> command = commandFor(press, fieldFocused);
    if (!command)
        return false;
    ProduceUI &ui = m_app.ui();
    switch (command->kind) {
    case EditorCommand::Kind::addZoomAtPlayhead:
        if (ProjectDocument *doc = m_app.document())
            doc->addZoom(m_app.player().currentSourceTime());
        break;
    case EditorCommand::Kind::addLayoutAtPlayhead:
        if (ProjectDocument *doc = m_app.document())
            doc->addLayoutChange(m_app.player().currentSourceTime());
        break;
    case EditorCommand::Kind::timelineZoomIn: ui.setTimelineZoom(EditorKeyMap::zoomed(ui.timelineZoom(), true)); break;
    case EditorCommand::Kind::timelineZoomOut: ui.setTimelineZoom(EditorKeyMap::zoomed(ui.timelineZoom(), false)); break;
    case EditorCommand::Kind::fitTimeline: ui.setTimelineZoom(0); break;
    case EditorCommand::Kind::tool:
        for (TimelineTool tool : allTimelineTools()) {
            if (keyLetter(tool) == command->toolLetter)
                m_app.setTimelineTool(tool);
        }
        break;
    }
    return true;
}

// Puts the editor back to rest: selection, pending item and style picker are cleared and the
// select tool returns. Only the selection needs a document, so the rest happens without one.
void EditorShortcuts::escape()
{
    if (ProjectDocument *doc = m_app.document())
        doc->setSelection(std::nullopt);
    m_app.ui().setPending(std::nullopt);
    m_app.ui().setStylePicker(std::nullopt);
    m_app.assignTimelineTool(TimelineTool::select);
}

bool EditorShortcuts::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // The filter sees events for the whole application, so only widgets in the window named "main"
    // count. The cast also skips the QWindow that receives a key before its widget does, which
    // would otherwise run the command twice.
    if (!widget || widget->window()->objectName() != QLatin1String("main"))
        return false;
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    const std::optional<EditorKeyPress> press = pressFor(*keyEvent);
    if (!press)
        return false;
    const bool field = fieldHasKeyboard();
    if (type == QEvent::ShortcutOverride) {
        // Claim the press from the menus and shortcuts; the KeyPress that follows runs it.
        if (!commandFor(*press, field))
            return false;
        event->accept();
        return true;
    }
    // A handled press stops here; with false it goes on to the widget as usual.
    return handle(*press, field);
}

} // namespace corvelle
