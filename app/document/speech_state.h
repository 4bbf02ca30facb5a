#pragma once

#include <QMetaType>
#include <QString>

namespace corvelle {

// The state of a document's transcription job. `message` belongs to `failed` only.
struct SpeechState {
    enum class Kind { failed, idle, working, ready, noSpeech, needsDictation, denied };

    Kind kind = Kind::idle;
    QString message;

    static SpeechState failed(QString message) { return { Kind::failed, std::move(message) }; }
    static SpeechState idle() { return { Kind::idle, {} }; }
    static SpeechState working() { return { Kind::working, {} }; }
    static SpeechState ready() { return { Kind::ready, {} }; }
    static SpeechState noSpeech() { return { Kind::noSpeech, {} }; }
    static SpeechState needsDictation() { return { Kind::needsDictation, {} }; }
    static SpeechState denied() { return { Kind::denied, {} }; }

    // Speech recognition here needs no permission pane, so there is nothing to open.
    static void openSpeechSettings() { }

    bool operator==(const SpeechState &other) const
    {
        return kind == other.kind && (kind != Kind::failed || message == other.message);
    }
};

} // namespace corvelle

Q_DECLARE_METATYPE(corvelle::SpeechState)
