#include "core/automation/pocket_sphinx_recognizer.h"

#include "core/automation/cancelled_error.h"
#include "core/media/audio_reader.h"

#include <QDir>
#include <QFileInfo>

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

namespace corvelle {

namespace {

constexpr int kRate = 16000;
// Cancellation is looked at after every block of this many samples: 0.1 s of audio.
constexpr int64_t kBlockSamples = kRate / 10;
const QString kDomain = QStringLiteral("pocketsphinx");

QString acousticModel(const QString &dir)
{
    return QDir(dir).filePath(QStringLiteral("en-us"));
}
QString languageModel(const QString &dir)
{
    return QDir(dir).filePath(QStringLiteral("en-us.lm.bin"));
}
QString dictionary(const QString &dir)
{
    return QDir(dir).filePath(QStringLiteral("cmudict-en-us.dict"));
}

// Silence, breath and noise tokens: <s>, </s>, <sil>, [NOISE], ++NOISE++ and the like.
bool isFillerToken(const QString &word)
{
    return word.isEmpty() || word.startsWith(u'<') || word.startsWith(u'[') || word.startsWith(u'+');
}

// "read(2)" is the second pronunciation of "read".
QString withoutPronunciationSuffix(QString word)
{
    if (word.endsWith(u')')) {
        const qsizetype open = word.lastIndexOf(u'(');
        if (open > 0)
            word.truncate(open);
    }
    return word;
}

} // namespace

struct PocketSphinxRecognizer::Decoder {
    ps_decoder_t *ps = nullptr;
    int frameRate = 100;
    // The cepstral mean the model starts from. Live normalisation moves it with every utterance;
    // putting it back first makes each recognition independent of what the decoder heard before,
    // so chunks give the same words whichever worker recognises them.
    std::vector<mfcc_t> initialMean;

    cmn_t *normalisation() const
    {
        feat_t *feat = ps_get_feat(ps);
        return feat ? feat->cmn_struct : nullptr;
    }

    ~Decoder()
    {
        if (ps)
            ps_free(ps);
    }
};

PocketSphinxRecognizer::PocketSphinxRecognizer(QString modelDirectory)
    : m_modelDirectory(std::move(modelDirectory))
{
}

PocketSphinxRecognizer::~PocketSphinxRecognizer() = default;

bool PocketSphinxRecognizer::supportsLocale(const QString &locale)
{
    const QString id = locale.toLower().replace(u'_', u'-');
    return id == u"en-us" || id == u"en";
}

bool PocketSphinxRecognizer::modelPresent(const QString &dir)
{
    return QFileInfo(acousticModel(dir)).isDir() && QFileInfo(languageModel(dir)).isFile()
        && QFileInfo(dictionary(dir)).isFile();
}

bool PocketSphinxRecognizer::isAvailable() const
{
    return modelPresent(m_modelDirectory);
}

void PocketSphinxRecognizer::load()
{
    if (m_decoder)
        return;
    // The core logs nothing; pocketsphinx would otherwise write its configuration to stderr.
    static std::once_flag quiet;
    std::call_once(quiet, [] { err_set_logfp(nullptr); });

    const QByteArray hmm = acousticModel(m_modelDirectory).toUtf8();
    const QByteArray lm = languageModel(m_modelDirectory).toUtf8();
    const QByteArray dict = dictionary(m_modelDirectory).toUtf8();
    cmd_ln_t *config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                                   dict.constData(), "-samprate", "16000", nullptr);
    if (!config)
        throw RecognitionError(QStringLiteral("Couldn't read the speech model settings."), kDomain, 1);
    auto decoder = std::make_unique<Decoder>();
    decoder->ps = ps_init(config);
    if (decoder->ps) {
        decoder->frameRate = std::max(1, int(cmd_ln_int32_r(config, "-frate")));
        if (cmn_t *cmn = decoder->normalisation()) {
            decoder->initialMean.resize(size_t(cmn->veclen));
            cmn_live_get(cmn, decoder->initialMean.data());
        }
    }
    cmd_ln_free_r(config); // the decoder keeps its own reference
    if (!decoder->ps)
        throw RecognitionError(QStringLiteral("Couldn't load the speech model."), kDomain, 2);
    m_decoder = std::move(decoder);
}

QList<TranscriptWord> PocketSphinxRecognizer::recognize(const QString &path, const CancelToken &cancel)
{
    if (cancel.isCancelled())
        throw CancelledError();
    AudioReader reader(path, {kRate, 1});
    return recognizeStream([&](float *into, int64_t most) { return reader.read(into, most); }, cancel);
}

QList<TranscriptWord> PocketSphinxRecognizer::recognizeSamples(const float *samples, int64_t count,
                                                               const CancelToken &cancel)
{
    int64_t at = 0;
    return recognizeStream(
        [&](float *into, int64_t most) {
            const int64_t n = std::min(most, count - at);
            std::copy(samples + at, samples + at + n, into);
            at += n;
            return n;
        },
        cancel);
}

QList<TranscriptWord> PocketSphinxRecognizer::recognizeStream(const std::function<int64_t(float *, int64_t)> &read,
                                                              const CancelToken &cancel)
{
    if (cancel.isCancelled())
        throw CancelledError();
    load();
    ps_decoder_t *ps = m_decoder->ps;
    if (cmn_t *cmn = m_decoder->normalisation(); cmn && !m_decoder->initialMean.empty())
        cmn_live_set(cmn, m_decoder->initialMean.data());
    // A new stream restarts the frame count, so word times are from this audio's start; utterances
    // inside the stream keep counting on.
    if (ps_start_stream(ps) < 0 || ps_start_utt(ps) < 0)
        throw RecognitionError(QStringLiteral("Couldn't start recognising."), kDomain, 3);

    QList<TranscriptWord> words;
    const double frame = 1.0 / m_decoder->frameRate;
    auto collect = [&] {
        if (ps_end_utt(ps) < 0)
            throw RecognitionError(QStringLiteral("Recognition failed."), kDomain, 5);
        for (ps_seg_t *seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
            const QString token = QString::fromUtf8(ps_seg_word(seg));
            if (isFillerToken(token))
                continue;
            int first = 0, last = 0;
            ps_seg_frames(seg, &first, &last);
            words.append(TranscriptWord(withoutPronunciationSuffix(token), first * frame,
                                        std::max(0, last - first + 1) * frame, false));
        }
    };

    // Streams 0.1 s at a time, so memory stays flat and a cancel is seen within that much audio. Like
    // pocketsphinx_continuous, an utterance ends where the decoder's voice detection hears speech stop,
    // which keeps the search small however long the audio runs without a long pause.
    std::vector<float> block(static_cast<size_t>(kBlockSamples));
    std::vector<int16> pcm(static_cast<size_t>(kBlockSamples));
    bool heardSpeech = false;
    try {
        for (;;) {
            if (cancel.isCancelled())
                throw CancelledError();
            const int64_t n = read(block.data(), kBlockSamples);
            if (n == 0)
                break;
            for (int64_t i = 0; i < n; ++i)
                pcm[size_t(i)] = int16(std::lround(std::clamp(block[size_t(i)], -1.0f, 1.0f) * 32767.0f));
            if (ps_process_raw(ps, pcm.data(), size_t(n), FALSE, FALSE) < 0)
                throw RecognitionError(QStringLiteral("Recognition failed."), kDomain, 4);
            const bool inSpeech = ps_get_in_speech(ps);
            if (inSpeech) {
                heardSpeech = true;
            } else if (heardSpeech) {
                collect();
                heardSpeech = false;
                if (ps_start_utt(ps) < 0)
                    throw RecognitionError(QStringLiteral("Couldn't start recognising."), kDomain, 3);
            }
        }
    } catch (...) {
        ps_end_utt(ps);
        throw;
    }
    collect();
    return words;
}

} // namespace corvelle
