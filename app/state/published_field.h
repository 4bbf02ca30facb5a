#pragma once

namespace corvelle {

// The write of a published field of a state object: stores the value and emits the field's change
// signal only when the value really changed.
template <typename Owner, typename T>
bool setPublished(Owner *owner, T &field, const T &value, void (Owner::*changed)())
{
    if (field == value)
        return false;
    field = value;
    (owner->*changed)();
    return true;
}

} // namespace corvelle
