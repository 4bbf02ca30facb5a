// Speech and audio analysis at realistic sizes: transcription of a minute of spoken sentences, one
// chunk against pocketsphinx's own command-line decoder, and loudness plus voice activity over an hour
// of AAC against plain FFmpeg decoding. Fixtures are generated once into a cache folder.
#include "core/automation/on_device_transcriber.h"
#include "core/automation/pocket_sphinx_recognizer.h"
#include "core/automation/voice_activity.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace {

using namespace corvelle;

// The name is fixed, so later runs find the fixtures of earlier ones; mkpath also succeeds when
// the folder is already there.
QString cacheDir()
{
    const QString dir = QDir::temp().filePath(QStringLiteral("corvelle-speech-bench"));
    QDir().mkpath(dir);
    return dir;
}

// Blocks until the program ends. A failed start, a timeout (ten minutes by default), a crash and a
// non-zero exit code all give false; standard output is dropped, while the program's errors reach
// the terminal.
bool run(const QString &program, const QStringList &arguments, int timeoutMs = 600000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        return false;
    }
    return true;
}

// Sentences of a screen-recording narration, each followed by one second of silence, to 60 s.
QString minuteOfSentences()
{
    // Only the file's presence is tested, so after changing the sentences or the format the cached
    // file must be deleted to take effect.
    const QString path = QDir(cacheDir()).filePath(QStringLiteral("sentences-60s.wav"));
    if (QFile::exists(path))
        return path;
    const QStringList sentences{
        QStringLiteral("First we open the settings window from the menu."),
        QStringLiteral("Then we choose the display that we want to record."),
        QStringLiteral("The camera bubble sits in the corner of the picture."),
        QStringLiteral("Press the record button to start the countdown."),
        QStringLiteral("Now type the name of the new project."),
        QStringLiteral("The timeline shows every cut and every zoom."),
        QStringLiteral("Drag the handle to trim the start of the clip."),
        QStringLiteral("Captions come from the words we just spoke."),
        QStringLiteral("Export the video when the edit looks right."),
    };
    // The silence has the same rate, channel count and sample size as the sentences below, because
    // sox joins inputs only when their rate and channels match.
    const QString silence = QDir(cacheDir()).filePath(QStringLiteral("silence.wav"));
    run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                                QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), silence,
                                QStringLiteral("trim"), QStringLiteral("0"), QStringLiteral("1")});
    QStringList pieces;
    for (int i = 0; i < sentences.size(); ++i) {
        const QString raw = QDir(cacheDir()).filePath(QStringLiteral("s%1.raw.wav").arg(i));
        const QString wav = QDir(cacheDir()).filePath(QStringLiteral("s%1.wav").arg(i));
        // The synthesiser chooses its own sample rate, so its raw output goes through sox to
        // become 16 kHz, mono, 16-bit like the silence.
        run(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-w"), raw, sentences[i]});
        run(QStringLiteral("sox"), {raw, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"),
                                    QStringLiteral("-b"), QStringLiteral("16"), wav});
        pieces << wav;
    }
    QStringList arguments;
    // Four rounds of nine sentences give 36 pieces with 36 s of silence between and after them, so
    // 24 s of speech is enough to fill the minute that the trim keeps.
    for (int round = 0; round < 4; ++round)
        for (const QString &piece : pieces)
            arguments << piece << silence;
    const QString joined = QDir(cacheDir()).filePath(QStringLiteral("joined.wav"));
    arguments << joined;
    run(QStringLiteral("sox"), arguments);
    // Written under another name and renamed last, so a run interrupted here leaves nothing at the
    // path tested above. The name still ends in .wav, from which sox takes the output format.
    run(QStringLiteral("sox"), {joined, path + QStringLiteral(".part.wav"), QStringLiteral("trim"), QStringLiteral("0"),
                                QStringLiteral("60")});
    QFile::rename(path + QStringLiteral(".part.wav"), path);
    return path;
}

// One hour of 48 kHz stereo AAC: pink noise under a tone that comes and goes every few seconds.
QString hourOfAac()
{
    const QString path = QDir(cacheDir()).filePath(QStringLiteral("hour-48k-stereo.m4a"));
    if (QFile::exists(path))
        return path;
    // The tone sounds while mod(t,5) is above 2, so each 5 s cycle has 2 s of noise within ±0.01
    // alone and 3 s with the tone on top. The backslashes keep the filter parser from reading
    // those commas as separators, and -y overwrites a leftover partial file.
    run(QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("aevalsrc=0.02*(random(0)-0.5)+0.3*sin(2*PI*220*t)*gt(mod(t\\,5)\\,2):s=48000:c=stereo:d=3600"),
         QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k"),
         path + QStringLiteral(".part.m4a")},
        3600000);
    // Only a finished file is kept for the next run.
    QFile::rename(path + QStringLiteral(".part.m4a"), path);
    return path;
}

double seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

void transcribeMinute(benchmark::State &state)
{
    // The fixture is made outside the timed loop, so generating it on a first run does not count.
    const QString path = minuteOfSentences();
    const SpeechBackend backend = SpeechBackend::pocketSphinx();
    qsizetype words = 0;
    for (auto _ : state) {
        const Transcript transcript =
            OnDeviceTranscriber::transcribe(path, QStringLiteral("en-US"), {}, backend, {int(state.range(0))});
        words = transcript.words.size();
    }
    state.counters["words"] = double(words);
    // The rate is audio seconds per elapsed second, and inverting it gives elapsed time per second
    // of audio. Two iterations taking 30 s together give 120 / 30 = 4, shown as 0.25; below 1 is
    // faster than real time.
    state.counters["realTimeFactor"] =
        benchmark::Counter(60.0 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Wall-clock time is used because the CPU time measured by default is that of the calling thread
// and would miss work done on others.
BENCHMARK(transcribeMinute)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// One chunk, decoder loading included, against pocketsphinx_continuous on the same audio. Both take the
// best of several runs, which is robust to other work on the machine.
void singleChunk(benchmark::State &state)
{
    const QString chunk = QDir(cacheDir()).filePath(QStringLiteral("s0.wav"));
    // Called for its side effect: building the minute also leaves the first sentence in the cache
    // as s0.wav, the chunk used here.
    minuteOfSentences();
    const QString model = SpeechBackend::defaultModelDirectory();
    const QString continuous = QStandardPaths::findExecutable(QStringLiteral("pocketsphinx_continuous"));
    double theirs = 0;
    // Without the executable the loop never runs, theirs stays 0, and the ratio below is reported
    // as 0, meaning no comparison.
    for (int i = 0; i < 5 && !continuous.isEmpty(); ++i) {
        QElapsedTimer timer;
        timer.start();
        run(continuous, {QStringLiteral("-infile"), chunk, QStringLiteral("-hmm"), model + QStringLiteral("/en-us"),
                         QStringLiteral("-lm"), model + QStringLiteral("/en-us.lm.bin"), QStringLiteral("-dict"),
                         model + QStringLiteral("/cmudict-en-us.dict"), QStringLiteral("-logfn"), QStringLiteral("/dev/null")});
        // The first run is taken as it is, since the initial 0 would win every minimum.
        theirs = i == 0 ? seconds(timer) : std::min(theirs, seconds(timer));
    }
    double ours = 0;
    for (auto _ : state) {
        // Started before the recognizer is constructed, so its set-up counts just as process start
        // and model loading count for the command-line decoder. Its destruction falls after the
        // reading and is left out.
        QElapsedTimer timer;
        timer.start();
        PocketSphinxRecognizer recognizer(model);
        benchmark::DoNotOptimize(recognizer.recognize(chunk, {}));
        // Here 0 stands for not measured yet, so the first time replaces it and later ones only
        // lower it.
        ours = ours == 0 ? seconds(timer) : std::min(ours, seconds(timer));
    }
    state.counters["best_s"] = ours;
    state.counters["pocketsphinx_continuous_best_s"] = theirs;
    state.counters["ratio_to_continuous"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(singleChunk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Decodes to the null muxer, which discards the output, and keeps the time for the whole process,
// so the hour benchmarks share one baseline. After the first call the path is ignored: a caller
// with another file would get the first file's time.
double ffmpegDecodeSeconds(const QString &path)
{
    static double measured = 0;
    if (measured == 0) {
        QElapsedTimer timer;
        timer.start();
        run(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                       QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("null"),
                                       QStringLiteral("-")});
        measured = seconds(timer);
    }
    return measured;
}

// Shared frame of the three hour benchmarks: analysis is called with the path once per iteration.
// The fixture and the baseline are made ready before the loop, outside the timing.
template <typename Analysis>
void hourAgainstFfmpeg(benchmark::State &state, Analysis analysis)
{
    const QString path = hourOfAac();
    const double baseline = ffmpegDecodeSeconds(path);
    double ours = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        analysis(path);
        ours += seconds(timer);
    }
    // A mean, unlike the best-of figures in singleChunk. Passes of 12 s and 14 s give 13 s, and
    // against a 26 s baseline the ratio is 0.5.
    ours /= double(state.iterations());
    state.counters["ffmpeg_null_s"] = baseline;
    state.counters["ratio_to_ffmpeg"] = ours / baseline;
}

// Measures the combined analysis; the two benchmarks below time an envelope and a detection call
// separately, so the figures can be compared.
void loudnessAndVoiceHour(benchmark::State &state)
{
    hourAgainstFfmpeg(state, [](const QString &path) {
        const VoiceActivity::Analysis analysis = VoiceActivity::analyse(path);
        benchmark::DoNotOptimize(analysis.voice.ranges.size());
    });
}
// The iteration count is fixed because a pass covers an hour of audio and the library would
// otherwise choose the number of repeats itself.
BENCHMARK(loudnessAndVoiceHour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void loudnessEnvelopeHour(benchmark::State &state)
{
    hourAgainstFfmpeg(state, [](const QString &path) {
        benchmark::DoNotOptimize(OnDeviceTranscriber::loudnessEnvelope(path).values.size());
    });
}
BENCHMARK(loudnessEnvelopeHour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void voiceActivityHour(benchmark::State &state)
{
    hourAgainstFfmpeg(state, [](const QString &path) {
        benchmark::DoNotOptimize(VoiceActivity::detect(path).ranges.size());
    });
}
BENCHMARK(voiceActivityHour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

// The main supplied here creates no QCoreApplication; the helpers wait for processes with blocking
// calls, which need no event loop.
BENCHMARK_MAIN();
