#pragma once

#include <QString>

namespace corvelle {

// The text without spaces and tabs at either end. Line breaks stay: in typed times, colour texts and
// recording names they are part of the text, unlike the blanks a user adds around it.
QString trimSpacesAndTabs(const QString &text);

} // namespace corvelle
