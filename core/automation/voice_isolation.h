#pragma once

#include "core/model/cancel_token.h"
#include "core/model/errors.h"

#include <QString>

#include <functional>

namespace corvelle {

// Cleans a microphone track into a new AAC file: an 80 Hz high-pass against rumble, then WebRTC noise
// suppression at its strongest. The output keeps the input's rate and channel count.
namespace VoiceIsolation {

class Failure : public Error {
public:
    enum class Kind { readFailed, unitUnavailable };

    static Failure readFailed(const QString &detail);
    static Failure unitUnavailable();

    Kind kind() const noexcept { return m_kind; }
    const QString &detail() const noexcept { return m_detail; }

private:
    Failure(Kind kind, QString detail, QString message);

    Kind m_kind;
    QString m_detail;
};

// Progress from 0 to 1 after each rendered block of at most 4096 frames.
using Progress = std::function<void(double)>;

// Renders input into output (mic.clean.m4a). Blocks until done; run it off the main thread. The
// result goes to a temporary file next to output and replaces output only when the whole render
// succeeded, so a failure or a cancel leaves the earlier file, or none. Throws Failure or
// CancelledError.
void process(const QString &input, const QString &output, const Progress &progress = {},
             const CancelToken &cancel = {});

} // namespace VoiceIsolation

} // namespace corvelle
