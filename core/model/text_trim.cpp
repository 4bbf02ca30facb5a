/*
 * Narrows two indexes inwards past spaces and tabs and copies what lies between, so a text of
 * blanks alone comes out empty.
 */
#include "core/model/text_trim.h"

namespace corvelle {

QString trimSpacesAndTabs(const QString &text)
{
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

} // namespace corvelle
