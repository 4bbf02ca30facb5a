#pragma once

#include <QString>

#include <functional>

namespace corvelle {

// What a panel control is given instead of a value: a getter that reads the current value from its
// owner (the open project, usually) each time the control refreshes, and a setter that writes one
// value back. `key` is the setter's undo coalescing key, kept beside it so tests can read it.
template <typename T> struct Binding {
    std::function<T()> get;
    std::function<void(const T &)> set;
    QString key;
};

} // namespace corvelle
