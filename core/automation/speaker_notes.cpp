/*
 * Splits a script into lines and works out the reading position within them. No state is kept
 * here: the caller passes in the current position and line count and gets the new position back.
 */
#include "core/automation/speaker_notes.h"

#include <algorithm>

namespace corvelle::SpeakerNotes {

namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

} // namespace

QStringList lines(const QString &text)
{
    QStringList result;
    qsizetype start = 0;
    // Runs one step past the last character, so text without a closing line break still yields its
    // final piece.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text.at(i)))
            continue;
        // Line breaks are gone by now, so trimming removes only spaces and tabs.
        const QString piece = text.mid(start, i - start).trimmed();
        // CR LF leaves an empty piece between its two characters, dropped here like a blank line.
        if (!piece.isEmpty())
            result.append(piece);
        start = i + 1;
    }
    return result;
}

LineState state(int index, int current)
{
    if (index < current)
        return LineState::read;
    return index == current ? LineState::current : LineState::upcoming;
}

int afterTap(int line, int current, int count)
{
    if (count <= 0)
        return 0;
    const int next = line == current ? current + 1 : line;
    return std::clamp(next, 0, count);
}

int step(int step, int current, int count)
{
    return std::min(std::max(current + step, 0), count);
}

} // namespace corvelle::SpeakerNotes
