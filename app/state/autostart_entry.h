#pragma once

#include "core/model/errors.h"

#include <QString>

#include <functional>

namespace corvelle {

// Whether new files can be made in a folder. Injected because tests run as root, for whom a folder's
// mode bits never refuse a write; the default asks access(2), which also sees read-only mounts.
using FolderWritable = std::function<bool(const QString &folder)>;
bool isFolderWritable(const QString &folder);

// A failed change of the login item; the message is the reason, in the user's words.
class LoginItemError : public Error {
public:
    using Error::Error;
};

// The application's login item.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual bool isEnabled() const = 0;
    // Registers (true) or unregisters (false) the application; throws LoginItemError and then leaves
    // the item as it was.
    virtual void setEnabled(bool enabled) = 0;
};

// The login item as an XDG autostart entry, $XDG_CONFIG_HOME/autostart/wendlow.desktop: enabled while
// the file is there and does not say Hidden=true. Written whole and atomically; turning it off removes it.
class AutostartEntry : public LoginItem {
public:
    // The entry of the running program, in the user's autostart folder.
    AutostartEntry();
    AutostartEntry(QString entryPath, QString program, FolderWritable folderWritable = isFolderWritable);

    bool isEnabled() const override;
    void setEnabled(bool enabled) override;

    QString path() const { return m_path; }
    // The file as it is written for this program.
    QByteArray contents() const;

    // One Exec argument quoted as freedesktop.org desktop files require: reserved characters put it in
    // double quotes with " ` $ \ escaped, % doubles, and the string escapes of the value come on top.
    static QString quoteExecArgument(const QString &argument);

private:
    QString m_path;
    QString m_program;
    FolderWritable m_folderWritable;
};

} // namespace corvelle
