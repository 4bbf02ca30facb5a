#pragma once

#include <QTemporaryDir>

namespace corvelle::test {

// Private HOME, XDG folders (config, data, cache, state, runtime) and an XDG videos folder for one test
// program, so no test touches the real user's files; offscreen Qt unless a platform was chosen. Made
// before the application object, removed with it.
class TestEnvironment
{
public:
    TestEnvironment();
    bool isValid() const { return m_home.isValid(); }
    QString home() const { return m_home.path(); }

private:
    QTemporaryDir m_home;
};

} // namespace corvelle::test
