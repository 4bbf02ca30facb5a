/*
 * Turns an audio file into timed words through a replaceable recogniser. transcribe measures
 * loudness and splits at long pauses; with two or more spans it copies each into its own chunk
 * file, and only then do worker threads recognise them. Each chunk has its own outcome slot, read
 * back in span order, so the result does not depend on which thread finishes first. Overloads
 * without a backend use a process-wide one, created on first use under a mutex, which
 * ScopedSpeechBackend swaps and later puts back.
 */
#include "core/automation/on_device_transcriber.h"

#include "core/automation/cancelled_error.h"
#include "core/automation/filler_words.h"
#include "core/automation/pocket_sphinx_recognizer.h"
#include "core/media/audio_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtEndian>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

namespace corvelle {

QString toString(SpeechAvailability availability)
{
    switch (availability) {
    case SpeechAvailability::ready:
        return QStringLiteral("ready");
    case SpeechAvailability::notDetermined:
        return QStringLiteral("notDetermined");
    case SpeechAvailability::denied:
        return QStringLiteral("denied");
    case SpeechAvailability::dictationOff:
        return QStringLiteral("dictationOff");
    }
    return {};
}

TranscribeError::TranscribeError(Kind kind, QString message)
    : Error(std::move(message))
    , m_kind(kind)
{
}

TranscribeError TranscribeError::failed(const QString &message)
{
    return TranscribeError(Kind::failed, message);
}

TranscribeError TranscribeError::unavailable()
{
    return TranscribeError(Kind::unavailable, QStringLiteral("On-device speech recognition isn't available."));
}

TranscribeError TranscribeError::dictationOff()
{
    return TranscribeError(Kind::dictationOff, QStringLiteral("Speech recognition is turned off."));
}

QString TranscribeError::description() const
{
    switch (m_kind) {
    case Kind::failed:
        return QStringLiteral("failed(\"%1\")").arg(message());
    case Kind::unavailable:
        return QStringLiteral("unavailable");
    case Kind::dictationOff:
        return QStringLiteral("dictationOff");
    }
    return {};
}

SpeechBackend SpeechBackend::pocketSphinx(const QString &modelDirectory)
{
    SpeechBackend backend;
    // The directory is captured by value because the function is copied along with the backend and
    // outlives this call. A null result is how callers learn that the locale has no recogniser.
    backend.makeRecognizer = [modelDirectory](const QString &locale) -> std::unique_ptr<SpeechRecognizer> {
        if (!PocketSphinxRecognizer::supportsLocale(locale))
            return nullptr;
        return std::make_unique<PocketSphinxRecognizer>(modelDirectory);
    };
    // Recognition never leaves this computer, so there is nothing for the user to allow.
    backend.authorizationStatus = [] { return SpeechAuthorization::authorized; };
    backend.requestAuthorization = [] { return SpeechAuthorization::authorized; };
    return backend;
}

QString SpeechBackend::defaultModelDirectory()
{
    return QStringLiteral(CORVELLE_POCKETSPHINX_MODEL_DIR);
}

namespace {

std::mutex g_backendMutex;
std::shared_ptr<const SpeechBackend> g_backend;

// Creating the default inside the lock keeps two first callers from installing different backends.
// The caller gets shared ownership, so a backend swapped out in the meantime lives on until its
// last user lets go.
std::shared_ptr<const SpeechBackend> currentBackend()
{
    std::lock_guard lock(g_backendMutex);
    if (!g_backend)
        g_backend = std::make_shared<const SpeechBackend>(SpeechBackend::pocketSphinx());
    return g_backend;
}

constexpr double kMinSilenceSeconds = 0.7;
constexpr int kChunkRate = 16000;
constexpr int64_t kCopyFrames = 32768;
constexpr unsigned kMaxWorkers = 8;

// Empty words for silence, dictationOff for switched-off recognition, failed for the rest.
QList<TranscriptWord> mapRecognitionError(const RecognitionError &error)
{
    const QString lower = error.description.toLower();
    if (error.code == 1110 || lower.contains(QStringLiteral("no speech")))
        return {};
    if (lower.contains(QStringLiteral("dictation")) && lower.contains(QStringLiteral("disabled")))
        throw TranscribeError::dictationOff();
    throw TranscribeError::failed(QStringLiteral("%1 (%2 %3)").arg(error.description, error.domain).arg(error.code));
}

// Translates engine errors only. CancelledError and AudioReadError pass through unchanged, so a
// cancel is not reported as a failed recognition.
QList<TranscriptWord> recognizeMapped(SpeechRecognizer &recognizer, const QString &path, const CancelToken &cancel)
{
    try {
        return recognizer.recognize(path, cancel);
    } catch (const RecognitionError &error) {
        return mapRecognitionError(error);
    }
}

// The private folder of one transcription, removed with its chunk files however the call ends.
class ChunkFolder {
public:
    ChunkFolder()
        : m_path(QDir::temp().filePath(QStringLiteral("cv-speech-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()))
    {
        // mkdir creates a single level, so the temporary directory itself has to exist first.
        QDir().mkpath(QDir::tempPath());
        // mkdir fails if the path already exists, so the folder is always one made here, with
        // access for the owner alone from the start. If this throws, the destructor does not run,
        // and there is nothing to remove.
        if (::mkdir(QFile::encodeName(m_path).constData(), 0700) != 0)
            throw TranscribeError::failed(QStringLiteral("Couldn't create a temporary folder: %1")
                                              .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    ~ChunkFolder() { QDir(m_path).removeRecursively(); }
    ChunkFolder(const ChunkFolder &) = delete;
    ChunkFolder &operator=(const ChunkFolder &) = delete;

    QString chunk(qsizetype index) const { return QDir(m_path).filePath(QString::number(index) + QStringLiteral(".caf")); }

private:
    QString m_path;
};

// A Core Audio Format file of 16-bit little-endian mono PCM, the recogniser's own sample format (half
// the size of float on disk): the 'caff' header, a 'desc' chunk and a 'data' chunk whose size is
// written when the file is finished.
class CafWriter {
public:
    explicit CafWriter(const QString &path)
        : m_file(path)
    {
        if (!m_file.open(QIODevice::WriteOnly))
            fail();
        QByteArray header;
        auto put32 = [&](quint32 v) { v = qToBigEndian(v); header.append(reinterpret_cast<const char *>(&v), 4); };
        auto put64 = [&](quint64 v) { v = qToBigEndian(v); header.append(reinterpret_cast<const char *>(&v), 8); };
        header.append("caff", 4);
        header.append(char(0)).append(char(1)).append(char(0)).append(char(0)); // version 1, flags 0
        header.append("desc", 4);
        // The size of the description that follows: 8 bytes of sample rate, 4 of format name and
        // five 4-byte fields make 32. Adding a field means changing this number.
        put64(32);
        double rate = kChunkRate;
        quint64 rateBits;
        std::memcpy(&rateBits, &rate, 8);
        put64(rateBits);
        header.append("lpcm", 4);
        put32(2);  // integer, little-endian
        put32(2);  // bytes per packet
        put32(1);  // frames per packet
        put32(1);  // channels
        put32(16); // bits per channel
        header.append("data", 4);
        // The offset is 56 here: 8 bytes of file header, 12 of 'desc' chunk header, 32 of
        // description and the 4 of "data". finish() seeks back to it to replace the zero size
        // written next.
        m_sizeOffset = header.size();
        put64(0);
        put32(0); // edit count
        write(header);
    }

    void append(const float *samples, int64_t count)
    {
        QByteArray bytes(qsizetype(count * 2), Qt::Uninitialized);
        auto *out = reinterpret_cast<qint16 *>(bytes.data());
        // Clamping before scaling keeps the value inside qint16: 1.5 becomes 32767 and -1.5
        // becomes -32767. A count of zero, as at the end of the source, writes nothing.
        for (int64_t i = 0; i < count; ++i)
            out[i] = qToLittleEndian(qint16(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f)));
        write(bytes);
        m_dataBytes += count * 2;
    }

    void finish()
    {
        // The 4 extra bytes are the edit count, which belongs to the data chunk. One second of
        // audio is 16000 samples, so the size is 32000 + 4 = 32004.
        const quint64 size = qToBigEndian(quint64(m_dataBytes + 4));
        if (!m_file.seek(m_sizeOffset) || m_file.write(reinterpret_cast<const char *>(&size), 8) != 8)
            fail();
        m_file.close();
        // Closing flushes buffered data, so a full disk may only show up now; the error has to be
        // checked after close().
        if (m_file.error() != QFileDevice::NoError)
            fail();
    }

private:
    void write(const QByteArray &bytes)
    {
        if (m_file.write(bytes) != bytes.size())
            fail();
    }

    [[noreturn]] void fail() const
    {
        throw TranscribeError::failed(QStringLiteral("Couldn't write a temporary audio chunk: %1").arg(m_file.errorString()));
    }

    QFile m_file;
    qint64 m_sizeOffset = 0;
    int64_t m_dataBytes = 0;
};

// What happened to one chunk; a chunk that never started holds neither words nor an error.
struct ChunkOutcome {
    // An engaged but empty list means the chunk was recognised and held no speech, which differs
    // from a chunk that never ran.
    std::optional<QList<TranscriptWord>> words;
    std::exception_ptr error;
};

// Copies every span into its own chunk file in one pass through the source at 16 kHz mono. Returns the
// chunks written; a failure at chunk n (cancel, empty span, read or write error) is stored in
// outcomes[n] and ends the copying there, as the chunks before it still count.
qsizetype writeChunks(const QString &path, const QList<TimeRange> &spans, const ChunkFolder &folder,
                      const CancelToken &cancel, std::vector<ChunkOutcome> &outcomes)
{
    std::unique_ptr<AudioReader> reader;
    std::vector<float> buffer(static_cast<size_t>(kCopyFrames));
    int64_t position = 0;
    bool ended = false;
    for (qsizetype n = 0; n < spans.size(); ++n) {
        try {
            if (cancel.isCancelled())
                throw CancelledError();
            // Opened inside the try block so that a source that cannot be opened becomes the
            // outcome of chunk 0, like any other failure, and does not escape from this function.
            if (!reader)
                reader = std::make_unique<AudioReader>(path, AudioReader::Options{kChunkRate, 1});
            // Neighbouring spans share a bound and both sides truncate it the same way, so no
            // sample is lost or copied twice: a cut at 2.4 s ends one chunk and starts the next at
            // frame 38400.
            const int64_t first = int64_t(std::max(spans[n].start, 0.0) * kChunkRate);
            const int64_t last = int64_t(spans[n].end * kChunkRate);
            // Skip to the span's first frame (spans follow each other, so this is rare).
            while (!ended && position < first) {
                const int64_t got = reader->read(buffer.data(), std::min(kCopyFrames, first - position));
                ended = got == 0;
                position += got;
            }
            // The source may run out before the span begins, or the span may be shorter than one
            // sample. If the source ends inside the span, the chunk is merely shorter.
            if (ended || position >= last)
                throw TranscribeError::failed(QStringLiteral("Empty audio clip"));
            CafWriter chunk(folder.chunk(n));
            while (!ended && position < last) {
                if (cancel.isCancelled())
                    throw CancelledError();
                const int64_t got = reader->read(buffer.data(), std::min(kCopyFrames, last - position));
                ended = got == 0;
                chunk.append(buffer.data(), got);
                position += got;
            }
            chunk.finish();
        } catch (...) {
            outcomes[size_t(n)].error = std::current_exception();
            return n;
        }
    }
    return spans.size();
}

// Recognises chunks 0..count-1 on up to `workers` threads, each with its own recogniser. A worker takes
// the next chunk only while no cancel came and no earlier chunk failed, so nothing past the first
// failure is started.
void recognizeChunks(const QString &locale, std::unique_ptr<SpeechRecognizer> first, const SpeechBackend &backend,
                     const ChunkFolder &folder, qsizetype count, int workers, const CancelToken &cancel,
                     std::vector<ChunkOutcome> &outcomes)
{
    // Indexes are handed out in ascending order, each to one worker. When chunk n fails, all
    // chunks before it have therefore already been taken and will still get an outcome, which the
    // in-order reading in transcribe relies on.
    std::atomic<qsizetype> next{0};
    // The lowest failed index so far; `count` stands for no failure, as no valid chunk reaches it.
    std::atomic<qsizetype> firstFailure{count};
    auto work = [&](std::unique_ptr<SpeechRecognizer> recognizer) {
        for (;;) {
            const qsizetype n = next.fetch_add(1);
            if (n >= count || n > firstFailure.load())
                return;
            // No lock is needed: each slot is written by the one worker that took its index, the
            // vector is not resized meanwhile, and the caller reads it only after the joins.
            ChunkOutcome &outcome = outcomes[size_t(n)];
            try {
                if (cancel.isCancelled())
                    throw CancelledError();
                // Extra workers start without a recogniser and make theirs on their first chunk,
                // so a worker that gets no chunk never loads one. makeRecognizer can thus be
                // called from several threads at once, and a backend has to allow that.
                if (!recognizer) {
                    recognizer = backend.makeRecognizer(locale);
                    if (!recognizer)
                        throw TranscribeError::unavailable();
                }
                outcome.words = recognizeMapped(*recognizer, folder.chunk(n), cancel);
            } catch (...) {
                outcome.error = std::current_exception();
                qsizetype seen = firstFailure.load();
                // Lowers firstFailure to n unless it is already lower; a failed exchange reloads
                // `seen`. If chunk 5 fails and then chunk 3, the value goes to 5 and then 3; in
                // the other order it stays at 3.
                while (n < seen && !firstFailure.compare_exchange_weak(seen, n)) {
                }
            }
        }
    };
    std::vector<std::thread> threads;
    // Counts from 1 because the calling thread is a worker too, using the recogniser that
    // transcribe has already made.
    for (int w = 1; w < workers; ++w)
        threads.emplace_back(work, nullptr);
    work(std::move(first));
    // Joining before returning also keeps the chunk folder alive for as long as a worker may read
    // from it.
    for (std::thread &thread : threads)
        thread.join();
}

} // namespace

namespace OnDeviceTranscriber {

SpeechBackend backend()
{
    return *currentBackend();
}

SpeechAvailability availability(const QString &locale)
{
    return availability(locale, *currentBackend());
}

SpeechAvailability availability(const QString &locale, const SpeechBackend &backend)
{
    const std::unique_ptr<SpeechRecognizer> recognizer = backend.makeRecognizer(locale);
    // Checked before authorization, so a locale that cannot be recognised reports dictationOff
    // whatever the user has allowed.
    if (!recognizer || !recognizer->supportsOnDeviceRecognition())
        return SpeechAvailability::dictationOff;
    switch (backend.authorizationStatus()) {
    case SpeechAuthorization::authorized:
        return recognizer->isAvailable() ? SpeechAvailability::ready : SpeechAvailability::dictationOff;
    case SpeechAuthorization::notDetermined:
        return SpeechAvailability::notDetermined;
    case SpeechAuthorization::denied:
    case SpeechAuthorization::restricted:
        return SpeechAvailability::denied;
    }
    return SpeechAvailability::denied;
}

bool requestPermission()
{
    return requestPermission(*currentBackend());
}

bool requestPermission(const SpeechBackend &backend)
{
    return backend.requestAuthorization() == SpeechAuthorization::authorized;
}

Transcript transcribe(const QString &path, const QString &locale, const CancelToken &cancel)
{
    // The temporary shared pointer lives until the whole call returns, so replacing the
    // process-wide backend meanwhile does not destroy the one in use.
    return transcribe(path, locale, cancel, *currentBackend());
}

Transcript transcribe(const QString &path, const QString &locale, const CancelToken &cancel,
                      const SpeechBackend &backend, const TranscribeOptions &options)
{
    std::unique_ptr<SpeechRecognizer> recognizer = backend.makeRecognizer(locale);
    if (!recognizer || !recognizer->supportsOnDeviceRecognition() || !recognizer->isAvailable())
        throw TranscribeError::unavailable();

    // An unreadable file is recognised in one piece: the recogniser reports what is wrong with it.
    LoudnessEnvelope envelope;
    // On a read error the envelope stays empty, speechSpans then returns no spans, and the
    // single-piece branch below hands the original path to the recogniser. A cancel is not caught
    // and ends the call.
    try {
        envelope = loudnessEnvelope(path, cancel);
    } catch (const AudioReadError &) {
    }
    const QList<TimeRange> spans = speechSpans(envelope.values, envelope.frameSeconds, kMinSilenceSeconds);

    QList<TranscriptWord> words;
    if (spans.size() < 2) {
        if (cancel.isCancelled())
            throw CancelledError();
        // The original file is used directly, so its word times already count from the start of
        // the recording and need no shift.
        words = recognizeMapped(*recognizer, path, cancel);
    } else {
        ChunkFolder folder;
        std::vector<ChunkOutcome> outcomes(size_t(spans.size()));
        const qsizetype written = writeChunks(path, spans, folder, cancel, outcomes);
        // Each worker holds a decoder of about 100 MB, hence the cap.
        const int cores = int(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers));
        // There are never more workers than chunks: 8 cores and 3 written chunks give 3. The inner
        // max keeps the clamp's bounds in order when nothing was written. An explicit
        // parallelChunks is not held to kMaxWorkers.
        const int workers = int(std::clamp<qsizetype>(options.parallelChunks > 0 ? options.parallelChunks : cores, 1,
                                                      std::max<qsizetype>(written, 1)));
        if (written > 0)
            recognizeChunks(locale, std::move(recognizer), backend, folder, written, workers, cancel, outcomes);
        // As if in sequence: the first chunk that failed decides, and its words are all that came before.
        for (qsizetype n = 0; n < spans.size(); ++n) {
            ChunkOutcome &outcome = outcomes[size_t(n)];
            // An error discards the words gathered so far, so the caller gets a whole transcript
            // or an exception, not a partial result. Chunks that never started always come after a
            // failed one.
            if (outcome.error)
                std::rethrow_exception(outcome.error);
            if (!outcome.words)
                break;
            for (TranscriptWord word : *outcome.words) {
                // Chunk times count from the chunk's own start: a word at 0.3 s in a span starting
                // at 12.5 s belongs at 12.8 s.
                word.start += spans[n].start;
                word.inferred = false;
                words.append(word);
            }
        }
    }

    words.append(FillerWords::voicedGaps(words, envelope.values, envelope.frameSeconds, 0.12, 1.0, 0.06));
    // The added words sit at the end of the list until this sort. Being stable, it keeps
    // recognised words ahead of added ones that have the same start.
    std::stable_sort(words.begin(), words.end(),
                     [](const TranscriptWord &a, const TranscriptWord &b) { return a.start < b.start; });
    return Transcript(words, locale, QFileInfo(path).fileName());
}

} // namespace OnDeviceTranscriber

ScopedSpeechBackend::ScopedSpeechBackend(SpeechBackend backend)
    : m_previous(currentBackend())
{
    std::lock_guard lock(g_backendMutex);
    g_backend = std::make_shared<const SpeechBackend>(std::move(backend));
}

// Restores whatever was current at construction, so nested scopes have to end in reverse order;
// otherwise an outer one's replacement could come back after its scope has ended.
ScopedSpeechBackend::~ScopedSpeechBackend()
{
    std::lock_guard lock(g_backendMutex);
    g_backend = m_previous;
}

} // namespace corvelle
