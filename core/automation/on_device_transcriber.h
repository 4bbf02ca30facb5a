#pragma once

#include "core/automation/loudness_envelope.h"
#include "core/model/cancel_token.h"
#include "core/model/errors.h"
#include "core/model/transcript.h"

#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace corvelle {

enum class SpeechAvailability { ready, notDetermined, denied, dictationOff };
// The case name: "ready", "notDetermined", "denied", "dictationOff".
QString toString(SpeechAvailability availability);

enum class SpeechAuthorization { notDetermined, denied, restricted, authorized };

class TranscribeError : public Error {
public:
    enum class Kind { failed, unavailable, dictationOff };

    static TranscribeError failed(const QString &message);
    static TranscribeError unavailable();
    static TranscribeError dictationOff();

    Kind kind() const noexcept { return m_kind; }
    // The error as it describes itself to a developer: failed("..."), unavailable or dictationOff.
    QString description() const;

private:
    TranscribeError(Kind kind, QString message);

    Kind m_kind;
};

// What a recognition engine reports when it fails. The transcriber maps it: code 1110 or a
// description mentioning "no speech" is silence (no words, no error); "dictation" with "disabled"
// means recognition is switched off; anything else becomes TranscribeError::failed.
struct RecognitionError : std::exception {
    QString description;
    QString domain;
    int code = 0;

    RecognitionError(QString description, QString domain, int code)
        : description(std::move(description))
        , domain(std::move(domain))
        , code(code)
    {
    }
    const char *what() const noexcept override { return "speech recognition failed"; }
};

// One speech recogniser for one locale. Not thread-safe: the transcriber makes one per worker.
class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;

    virtual bool supportsOnDeviceRecognition() const = 0;
    virtual bool isAvailable() const = 0;
    // The words of a whole audio file in order, timed from its start. Checks the token at least every
    // 0.1 s of audio and before starting. Throws RecognitionError, CancelledError or AudioReadError.
    virtual QList<TranscriptWord> recognize(const QString &path, const CancelToken &cancel) = 0;
};

// Where recognisers and the user's authorization come from. The system backend is pocketsphinx with
// Debian's en-US model and needs no authorization; tests put their own in.
struct SpeechBackend {
    // None when the locale has no recogniser.
    std::function<std::unique_ptr<SpeechRecognizer>(const QString &locale)> makeRecognizer;
    std::function<SpeechAuthorization()> authorizationStatus;
    // Asks the user when nobody has decided yet; returns the status afterwards.
    std::function<SpeechAuthorization()> requestAuthorization;

    static SpeechBackend pocketSphinx(const QString &modelDirectory = defaultModelDirectory());
    static QString defaultModelDirectory();
};

struct TranscribeOptions {
    // Chunks recognised at once; 0 means one per processor core, at most 8 (each holds a decoder).
    int parallelChunks = 0;
};

// Turns the microphone track of a recording into timed words, on this computer. Long files are cut in
// the middle of long silences and the chunks recognised apart (in parallel; the words come out as
// if in sequence), then voiced sounds the recogniser dropped between words are added as inferred
// "uh" words so that filler removal can cut them.
namespace OnDeviceTranscriber {

// The backend that the calls without one use: the system backend unless a ScopedSpeechBackend
// replaced it.
SpeechBackend backend();

// Whether transcription can run, without asking the user anything.
SpeechAvailability availability(const QString &locale);
SpeechAvailability availability(const QString &locale, const SpeechBackend &backend);
// Asks for speech-recognition access when undecided; true when authorized afterwards.
bool requestPermission();
bool requestPermission(const SpeechBackend &backend);

// The transcript of an audio or video file: format version 2, the locale, the file's last path
// component as source, words sorted by start. Throws TranscribeError, AudioReadError when the file
// cannot be read, or CancelledError; a cancel takes effect within about 0.1 s of audio. Chunk files
// live in a private "cv-speech-<UUID>" folder of the temporary directory that is always removed.
Transcript transcribe(const QString &path, const QString &locale, const CancelToken &cancel = {});
Transcript transcribe(const QString &path, const QString &locale, const CancelToken &cancel,
                      const SpeechBackend &backend, const TranscribeOptions &options = {});

} // namespace OnDeviceTranscriber

// Replaces the process-wide speech backend while it lives (tests and developer tools).
class ScopedSpeechBackend {
public:
    explicit ScopedSpeechBackend(SpeechBackend backend);
    ~ScopedSpeechBackend();
    ScopedSpeechBackend(const ScopedSpeechBackend &) = delete;
    ScopedSpeechBackend &operator=(const ScopedSpeechBackend &) = delete;

private:
    std::shared_ptr<const SpeechBackend> m_previous;
};

} // namespace corvelle
