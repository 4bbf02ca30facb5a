/*
 * Builds a single-choice row on MultiChips: a chip is on when its index equals what `selected`
 * returns at that moment, so no selection is stored here and an empty `selected` lights nothing.
 */
#include "app/ui/chips.h"

namespace corvelle {

namespace {
MultiChips::Options chipOptions(
    const QStringList &labels, std::function<int()> selected, std::function<void(int)> choose)
{
    MultiChips::Options options;
    options.count = int(labels.size());
    options.label = [labels](int i) { return labels.value(i); };
    options.isOn = [selected = std::move(selected)](int i) { return selected && selected() == i; };
    options.toggle = std::move(choose);
    return options;
}
} // namespace

Chips::Chips(const QStringList &labels, std::function<int()> selected, std::function<void(int)> choose,
    QWidget *parent)
    : MultiChips(chipOptions(labels, std::move(selected), std::move(choose)), parent)
{
}

} // namespace corvelle
