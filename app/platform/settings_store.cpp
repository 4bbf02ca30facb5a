#include "app/platform/settings_store.h"

#include "core/storage/atomic_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <mutex>

namespace corvelle::SettingsStore {

namespace {

// Byte arrays (saved window geometry, for one) are not JSON; they travel as {"@bytes": "<base64>"} so
// they come back as byte arrays rather than as text.
const QString bytesTag = QStringLiteral("@bytes");

QSettings::Format g_format = QSettings::InvalidFormat;

QJsonValue toJson(const QVariant &value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return QJsonObject { { bytesTag, QString::fromLatin1(value.toByteArray().toBase64()) } };
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (json.isNull() && value.isValid() && value.canConvert<QString>())
        return value.toString();
    return json;
}

QVariant fromJson(const QJsonValue &json)
{
    if (json.isObject()) {
        const QJsonObject object = json.toObject();
        if (object.size() == 1 && object.value(bytesTag).isString())
            return QByteArray::fromBase64(object.value(bytesTag).toString().toLatin1());
    }
    return json.toVariant();
}

// A file that is not a JSON object reads as empty settings rather than failing: QSettings would
// otherwise report a format error and keep the user's changes from ever being written.
bool readJson(QIODevice &device, QSettings::SettingsMap &map)
{
    const QJsonDocument document = QJsonDocument::fromJson(device.readAll());
    if (!document.isObject())
        return true;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), fromJson(it.value()));
    return true;
}

bool writeJson(QIODevice &device, const QSettings::SettingsMap &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), toJson(it.value()));
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    return device.write(bytes) == bytes.size();
}

// QSettings opens its files blocking, so a FIFO or device in the place of one of a scope's files
// (the application's "Wendlow/Wendlow.json" and the organisation's "Wendlow.json") would stall the start
// for good. Such a file counts as no settings: the scope moves to an empty private folder, so nothing is
// read from the odd file and nothing is written over it.
void guardScope(QSettings::Scope scope, const QString &folder)
{
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    for (const QString &name : { QStringLiteral("Wendlow/Wendlow.json"), QStringLiteral("Wendlow.json") }) {
        if (!AtomicFile::irreplaceableReason(dir.filePath(name)))
            continue;
        static QTemporaryDir empty(QDir::temp().filePath(QStringLiteral("wendlow-settings-XXXXXX")));
        const QString path = empty.path() + (scope == QSettings::UserScope ? "/user" : "/system");
        QDir().mkpath(path);
        QSettings::setPath(g_format, scope, path);
        return;
    }
}

} // namespace

void install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_format = QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson);
        QSettings::setDefaultFormat(g_format);
        guardScope(QSettings::UserScope, QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        guardScope(QSettings::SystemScope, QLibraryInfo::path(QLibraryInfo::SettingsPath));
    });
    QCoreApplication::setOrganizationName(QStringLiteral("Wendlow"));
    QCoreApplication::setApplicationName(QStringLiteral("Wendlow"));
}

QSettings::Format format()
{
    return g_format;
}

std::optional<bool> readBool(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

std::optional<double> readDouble(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    const int type = value.typeId();
    if (type != QMetaType::Double && type != QMetaType::Int && type != QMetaType::LongLong
        && type != QMetaType::UInt && type != QMetaType::ULongLong && type != QMetaType::Float)
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<QString> readString(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QStringList> readStringList(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList out;
    for (const QVariant &element : value.toList()) {
        if (element.typeId() == QMetaType::QString)
            out.append(element.toString());
    }
    return out;
}

std::optional<qint64> readInteger(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong number = value.toULongLong();
        if (number > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(number);
    }
    case QMetaType::Double: {
        // JSON does not tell 30 from 30.0; a whole value counts as the number it is.
        const double number = value.toDouble();
        if (std::isfinite(number) && std::trunc(number) == number && std::abs(number) < 9.0e15)
            return static_cast<qint64>(number);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace corvelle::SettingsStore
