#pragma once

#include <QObject>

#include <functional>

namespace corvelle {

class Updater;

// Keeps a view in step with the updater: calls `content` with it at once and again after every change
// it publishes, for as long as both the updater and `context` live. Returns the connection.
QMetaObject::Connection observeUpdater(
    Updater &updater, QObject *context, std::function<void(Updater &)> content);

} // namespace corvelle
