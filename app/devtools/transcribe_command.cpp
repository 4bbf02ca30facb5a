/*
 * Transcribes one media file on the device and reports each stage as text lines. transcribe first
 * refuses an output path that would destroy something, then settles the speech permission, and
 * derives filler ranges and captions from one list of words. Lines go to the caller as they arise
 * and are collected for writeReport at the end, so a failure in between still leaves a report.
 */
#include "app/devtools/transcribe_command.h"

#include "core/automation/caption_grouper.h"
#include "core/automation/filler_words.h"
#include "core/automation/on_device_transcriber.h"
#include "app/devtools/dev_interrupt.h"
#include "core/storage/atomic_file.h"
#include "core/storage/file_copy.h"

#include <QDir>

namespace corvelle::DevCommands {

namespace {

const QString kDash = QStringLiteral("\u2013");

// Ranges 1.2 to 1.5 and 3 to 3.25 give "1.20–1.50, 3.00–3.25"; an empty list gives an empty text.
QString rangesText(const QList<TimeRange> &ranges)
{
    QStringList parts;
    for (const TimeRange &r : ranges)
        parts << QString::asprintf("%.2f", r.start) + kDash + QString::asprintf("%.2f", r.end);
    return parts.join(QStringLiteral(", "));
}

} // namespace

void writeReport(const QString &path, const QString &text)
{
    try {
        AtomicFile::write(path, text.toUtf8());
    } catch (const Error &) {
        // Reports are best effort: the lines were printed already.
    }
}

void transcribe(const QString &media, const std::optional<QString> &output, const LineSink &print)
{
    // The report must not replace the media it is about, nor a device or FIFO by a regular file.
    if (output) {
        QString why;
        // The comparison of cleaned paths also catches two spellings of one path, such as
        // a/./b.mov and a/b.mov, without looking at the disk.
        if (FileCopy::sameFile(media, *output) || QDir::cleanPath(media) == QDir::cleanPath(*output))
            why = *output + QStringLiteral(" is the file being transcribed");
        else if (AtomicFile::irreplaceableReason(*output))
            why = *output + QStringLiteral(" isn't a regular file");
        if (!why.isEmpty()) {
            // Goes to the caller alone, since the output path has just been refused.
            print(QStringLiteral("transcribe failed: Couldn't write the file: ") + why);
            return;
        }
    }

    QStringList lines;
    const auto emitLine = [&](const QString &line) {
        print(line);
        lines << line;
    };
    const QString locale = QStringLiteral("en-US");

    const SpeechAvailability availability = OnDeviceTranscriber::availability(locale);
    emitLine(QStringLiteral("availability: ") + toString(availability));
    // Asks only while the user hasn't decided. The answer doesn't stop the run: after a refusal
    // transcribe is still called, and what it throws becomes the failure line.
    if (availability == SpeechAvailability::notDetermined) {
        const bool granted = OnDeviceTranscriber::requestPermission();
        emitLine(QStringLiteral("permission asked, granted: ") + (granted ? QStringLiteral("true") : QStringLiteral("false"))
             + QStringLiteral("; availability now: ") + toString(OnDeviceTranscriber::availability(locale)));
    }

    try {
        const Transcript transcript = OnDeviceTranscriber::transcribe(media, locale);
        const QList<TranscriptWord> &words = transcript.words;
        emitLine(QStringLiteral("words (%1):").arg(words.size()));
        for (const TranscriptWord &w : words)
            emitLine(QString::asprintf("  %6.2f", w.start) + kDash + QString::asprintf("%6.2f", w.start + w.duration)
                 + QStringLiteral("  ") + w.text);
        emitLine(QStringLiteral("filler ranges (um/uh + like, you know, so): ")
             + rangesText(FillerWords::ranges(words, {QStringLiteral("like"), QStringLiteral("you know"), QStringLiteral("so")},
                                              0.03, 0.08)));
        emitLine(QStringLiteral("um/uh only: ") + rangesText(FillerWords::ranges(words, {}, 0.03, 0.08)));
        // Inferred words count for the filler ranges above but are kept out of the captions.
        QList<TranscriptWord> spoken;
        for (const TranscriptWord &w : words) {
            if (!w.inferred)
                spoken << w;
        }
        for (const CaptionCue &cue : CaptionGrouper::cues(spoken, 1, 38))
            emitLine(QString::asprintf("caption %.2f", cue.start) + kDash + QString::asprintf("%.2f  ", cue.end)
                 + cue.lines.join(QLatin1Char('\n')));
    } catch (const TranscribeError &e) {
        // The failure is added after the lines already emitted, so the report shows how far the
        // run came.
        emitLine(QStringLiteral("transcribe failed: ") + e.description());
    } catch (const Error &e) {
        emitLine(QStringLiteral("transcribe failed: ") + e.message());
    } catch (const std::exception &e) {
        emitLine(QStringLiteral("transcribe failed: ") + unexpectedFailure(e));
    }

    if (output)
        writeReport(*output, lines.join(QLatin1Char('\n')));
}

} // namespace corvelle::DevCommands
