#pragma once

#include "app/ui/button_label.h"

#include <optional>

namespace corvelle {

// The content of the record setup buttons: the title as given, then, only with an icon, the symbol
// (11 px) 7 px after it.
struct RecButtonLabel {
    QString title;
    std::optional<QString> icon;

    static constexpr double spacing = 7;
    static constexpr double symbolSide = 11;

    operator ButtonLabel() const
    {
        return { title, icon ? LabelIcon::symbol(*icon, symbolSide) : LabelIcon {}, spacing };
    }
};

} // namespace corvelle
