#pragma once

#include "core/automation/on_device_transcriber.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace corvelle {

// Speech recognition with pocketsphinx and an acoustic model, language model and dictionary in one
// folder (Debian's en-US model by default). The decoder is loaded on the first recognize(), so asking
// for availability stays cheap. Words come from the segment iterator, without silence and noise
// tokens and without alternate-pronunciation suffixes such as "(2)".
class PocketSphinxRecognizer : public SpeechRecognizer {
public:
    explicit PocketSphinxRecognizer(QString modelDirectory);
    ~PocketSphinxRecognizer() override;

    // Whether a locale names the model's language (en-US, en_US or en).
    static bool supportsLocale(const QString &locale);
    // Whether the model's files are all there.
    static bool modelPresent(const QString &modelDirectory);

    bool supportsOnDeviceRecognition() const override { return true; }
    bool isAvailable() const override;
    QList<TranscriptWord> recognize(const QString &path, const CancelToken &cancel) override;

    // Recognises 16 kHz mono samples already in memory.
    QList<TranscriptWord> recognizeSamples(const float *samples, int64_t count, const CancelToken &cancel);

private:
    struct Decoder;
    void load();
    // `read` fills up to the given number of 16 kHz mono samples and returns how many; 0 ends.
    QList<TranscriptWord> recognizeStream(const std::function<int64_t(float *, int64_t)> &read,
                                          const CancelToken &cancel);

    QString m_modelDirectory;
    std::unique_ptr<Decoder> m_decoder;
};

} // namespace corvelle
