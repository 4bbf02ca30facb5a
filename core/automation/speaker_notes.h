#pragma once

#include <QString>
#include <QStringList>

namespace corvelle {

// The rules of the speaker-notes script read line by line while recording. The current position is an
// index into lines(); the value count (one past the last line) means every line has been read.
namespace SpeakerNotes {

enum class LineState { read, current, upcoming };

// The non-blank lines of the text, trimmed; any Unicode line break separates them.
QStringList lines(const QString &text);
LineState state(int index, int current);
// Tapping the current line moves on; tapping another line makes it current.
int afterTap(int line, int current, int count);
int step(int step, int current, int count);

} // namespace SpeakerNotes

} // namespace corvelle
