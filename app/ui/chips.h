#pragma once

#include "app/ui/multi_chips.h"

#include <QStringList>

namespace corvelle {

// A single-choice chip row: MultiChips whose one lit chip is the current selection. A click calls
// `choose` with the chip's index (also for the chip already selected); a selection that is none of
// the options (-1) lights no chip.
class Chips : public MultiChips {
    Q_OBJECT

public:
    Chips(const QStringList &labels, std::function<int()> selected, std::function<void(int)> choose,
        QWidget *parent = nullptr);
};

} // namespace corvelle
