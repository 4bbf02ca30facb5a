/*
 * Dresses up an already opened project so that the editor shows a chosen speech or keystroke
 * situation on demand. The harness reaches startAutoEditState through the group registered at the
 * end; it accepts a known name, waits for the editor, switches pane, tool and inspector tab, then
 * hands the document to apply. A new state needs its name both in autoEditStateNames and in
 * apply's chain: with the first alone it is accepted, but the document gets just a microphone
 * file.
 */
#include "app/devtools/autoedit_states.h"

#include "app/devtools/state_harness.h"
#include "app/document/player_controller.h"
#include "app/document/project_document.h"
#include "app/state/app_state.h"
#include "app/state/timeline_tool.h"

#include <QPointer>
#include <QTimer>

namespace corvelle::StateHarness {

const QSet<QString> &autoEditStateNames()
{
    static const QSet<QString> names { QStringLiteral("autoedit-fillers"), QStringLiteral("autoedit-captions"),
        QStringLiteral("autoedit-dictation-off"), QStringLiteral("autoedit-denied"), QStringLiteral("autoedit-working"),
        QStringLiteral("autoedit-nospeech"), QStringLiteral("overlays-keystrokes") };
    return names;
}

Transcript sampleTranscript()
{
    const QStringList pieces = QStringLiteral("So um this is uh the settings page and like you know it is so simple")
                                   .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<TranscriptWord> words;
    // Half-second steps with 0.3 s words leave 0.2 s of silence between neighbours: "um" (i = 1)
    // runs from 0.5 to 0.8 s, and the sixteenth and last word ends at 7.8 s.
    for (qsizetype i = 0; i < pieces.size(); ++i)
        words.append(TranscriptWord(pieces[i], double(i) * 0.5, 0.3, false));
    return Transcript(words, QStringLiteral("en-US"), std::nullopt);
}

namespace {

void apply(const QString &name, ProjectDocument &doc)
{
    if (name != QStringLiteral("autoedit-nospeech"))
        doc.demoSetMicFile();
    if (name == QStringLiteral("autoedit-fillers")) {
        doc.setTranscript(sampleTranscript());
        doc.demoSetSpeechState(SpeechState::ready());
        doc.demoEnableFillerRemoval();
    } else if (name == QStringLiteral("autoedit-captions")) {
        doc.setTranscript(sampleTranscript());
        doc.demoSetSpeechState(SpeechState::ready());
        doc.demoEnableCaptionsAndFillers();
        doc.demoSetFillerAlsoCut();
    } else if (name == QStringLiteral("autoedit-dictation-off")) {
        // No transcript is set here, nor in the denied and working states; the document keeps what
        // it had.
        doc.demoSetSpeechState(SpeechState::needsDictation());
        doc.demoEnableCaptionsAndFillers();
    } else if (name == QStringLiteral("autoedit-denied")) {
        doc.demoSetSpeechState(SpeechState::denied());
        doc.demoEnableCaptionsAndFillers();
    } else if (name == QStringLiteral("autoedit-working")) {
        doc.demoSetSpeechState(SpeechState::working());
        doc.demoEnableCaptionsAndFillers();
    } else if (name == QStringLiteral("autoedit-nospeech")) {
        doc.demoEnableCaptionsAndFillers();
    } else if (name == QStringLiteral("overlays-keystrokes")) {
        doc.demoEnableKeystrokes();
    }
}

} // namespace

bool startAutoEditState(const QString &name, AppState &app)
{
    if (!autoEditStateNames().contains(name))
        return false;
    app.setShowPermissions(false);
    QPointer<AppState> state(&app);
    // Deferred to the event loop, so the caller returns first. The QPointer turns null if the
    // state is destroyed in between, which is why each later step tests it again.
    QTimer::singleShot(0, &app, [state, name] {
        if (!state)
            return;
        pollEditor([state] { return state && state->document() && state->player().ready(); },
            [state, name] {
                ProjectDocument *doc = state ? state->document() : nullptr;
                if (!doc)
                    return;
                state->setPane(MainPane::editor);
                state->setTimelineTool(TimelineTool::select);
                state->setInspectorTab(
                    name == QStringLiteral("overlays-keystrokes") ? InspectorTab::overlays : InspectorTab::autoEdit);
                apply(name, *doc);
            });
    });
    // True means the name was accepted; the editor changes later, once the poll succeeds.
    return true;
}

void registerAutoEditStates()
{
    registerGroup(Group::autoEdit, startAutoEditState);
}

} // namespace corvelle::StateHarness
