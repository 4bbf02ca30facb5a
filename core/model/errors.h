#pragma once

#include <QString>

#include <exception>
#include <string>

namespace corvelle {

// Base of every error family the core throws (ExportError, LibraryError, ProjectBundleError, ...).
// Each carries the user-facing text it is shown with; the application catches at the edge that shows it.
class Error : public std::exception {
public:
    explicit Error(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toStdString())
    {
    }

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

} // namespace corvelle
