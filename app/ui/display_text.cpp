/*
 * Replaces each control character in place by one space, so the length stays the same.
 */
#include "app/ui/display_text.h"

namespace corvelle::ui {

QString oneLine(QString text)
{
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace corvelle::ui
