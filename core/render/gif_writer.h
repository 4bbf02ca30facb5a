#pragma once

#include "core/model/errors.h"

#include <QImage>
#include <QString>

#include <memory>

namespace corvelle {

// A failure of the GIF file; the message is the plain detail ("GIF destination", "GIF finalize", ...),
// the cause the system's or giflib's reason when there is one ("No space left on device").
class GifWriterError : public Error {
public:
    explicit GifWriterError(QString message, QString cause = {})
        : Error(std::move(message))
        , m_cause(std::move(cause))
    {
    }
    const QString &cause() const noexcept { return m_cause; }
    // "GIF finalize (No space left on device)", or the message alone without a cause.
    QString detail() const { return m_cause.isEmpty() ? message() : message() + QStringLiteral(" (") + m_cause + QLatin1Char(')'); }

private:
    QString m_cause;
};

// Writes an animated GIF89a that loops forever (NETSCAPE2.0 application extension, loop count 0).
// Every frame gets its own palette from libimagequant (its most frequent colours exactly, the rest
// adapted) with dithering, and only the pixels that changed since they were last drawn are written: a
// sub-rectangle whose unchanged pixels are transparent over the frame before (disposal "do not dispose"). Frame delays are whole centiseconds that add up to the
// frame times, delay k = R(100 (k + 1) / fps) - R(100 k / fps).
class GifWriter {
public:
    GifWriter(const QString &path, int width, int height, int fps);
    ~GifWriter();
    GifWriter(const GifWriter &) = delete;
    GifWriter &operator=(const GifWriter &) = delete;

    // The next frame, any 32-bit format of width x height; frames come in order.
    void addFrame(const QImage &frame);
    // Writes the trailer and closes the file.
    void finish();

    int framesWritten() const;
    // Centiseconds frame k is shown at the given rate.
    static int delayCentiseconds(qint64 k, int fps);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace corvelle
