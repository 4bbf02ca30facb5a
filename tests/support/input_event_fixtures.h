#pragma once

#include "core/model/input_event.h"
#include "core/model/transcript.h"

#include <QString>
#include <QStringList>

#include <QList>
#include <optional>

#include <vector>

// Small builders for input events and transcripts, and seeded synthetic recordings for the automation
// tests and benchmarks.
namespace corvelle::fixtures {

InputEvent pointer(InputEventType type, double t, double x, double y);
InputEvent move(double t, double x, double y);
InputEvent down(double t, double x, double y);
InputEvent up(double t, double x, double y);
InputEvent key(double t, std::optional<int> keyCode, std::optional<QString> chars, QStringList mods = {});
TranscriptWord word(const QString &text, double start, double duration, bool inferred = false);

// A recording of `seconds` with pointer moves at about `movesPerSecond`, clicks, typing bursts with
// characters, shortcuts and idle spells; the same seed gives the same events. Sorted by time.
QList<InputEvent> syntheticSession(double seconds, unsigned seed, double movesPerSecond = 120.0);
// Speech of `seconds`: words at a talking pace with pauses and sentence ends.
QList<TranscriptWord> syntheticWords(double seconds, unsigned seed);

} // namespace corvelle::fixtures
