#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

namespace corvelle {

// One camera or microphone offered in the device menus.
struct DeviceOption {
    QString id;
    QString name;
    bool operator==(const DeviceOption &) const = default;
};

} // namespace corvelle

Q_DECLARE_METATYPE(corvelle::DeviceOption)
