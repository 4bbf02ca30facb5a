#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QSocketNotifier;

namespace corvelle {

// The desktop's reduce-motion accessibility setting, read by every view that animates for show (the
// record light, the recording HUD), so turning it on stops their motion at once. This base class
// holds a value that only setReduceMotion changes: it is the fake of tests and the answer where no
// desktop setting can be read. GUI thread only.
class ReduceMotion : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)

public:
    explicit ReduceMotion(QObject *parent = nullptr);

    // The process's one reader: the XSETTINGS watcher of $DISPLAY on an X session, else a fixed false.
    static ReduceMotion &shared();

    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);

Q_SIGNALS:
    void reduceMotionChanged();

private:
    bool m_reduceMotion = false;
};

// The XSETTINGS protocol: the settings manager of screen N owns the selection "_XSETTINGS_SN" with a
// window whose "_XSETTINGS_SETTINGS" property holds every setting. Reduce motion is on while
// "Gtk/EnableAnimations" is the integer 0.
namespace XSettings {

// The settings in a property value by name: integers as int, strings as QByteArray, colours as a
// list of four unsigned shorts (red, green, blue, alpha). Nothing when the value breaks the format
// anywhere, since it is outside input.
std::optional<QHash<QByteArray, QVariant>> parse(const QByteArray &property);

bool reduceMotion(const std::optional<QHash<QByteArray, QVariant>> &settings);

// A property value holding `settings` (integers, QByteArray strings) in the given byte order; for
// tests and fakes of a settings manager.
QByteArray encode(const QHash<QByteArray, QVariant> &settings, bool bigEndian = false, quint32 serial = 0);

} // namespace XSettings

// Reads "Gtk/EnableAnimations" from the XSETTINGS manager of an X display and follows it: the
// manager's property changes, a manager that starts (the MANAGER client message on the root) and one
// that goes away (its window destroyed: no settings, so motion is allowed again). The connection is
// its own, made and read on a worker thread; events arrive through a socket notifier. A display that
// cannot be reached leaves the value false.
class XSettingsReduceMotion : public ReduceMotion {
    Q_OBJECT

public:
    explicit XSettingsReduceMotion(const QString &xDisplay, QObject *parent = nullptr);
    ~XSettingsReduceMotion() override;

Q_SIGNALS:
    // After each answer of a read, whether or not the value changed (tests wait for it).
    void refreshed();

private:
    struct Watch;
    struct Reading;
    void install(std::shared_ptr<Watch> watch);
    void reread();
    void drain();

    std::shared_ptr<Watch> m_watch;
    QSocketNotifier *m_notifier = nullptr;
    std::shared_ptr<Reading> m_reading;
};

} // namespace corvelle
