#pragma once

#include "app/ui/button_label.h"

namespace corvelle {

// The label of a panel button: the text, then the icon 6 px after it (also after an empty text). The
// font and colour come from the button style around it.
struct RPLabel {
    QString text;
    LabelIcon icon;

    static constexpr double spacing = 6;

    operator ButtonLabel() const { return { text, icon, spacing }; }
};

} // namespace corvelle
