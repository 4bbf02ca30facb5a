#pragma once

#include <QObject>
#include <QString>

namespace corvelle {

// The developer tools' requests to the views, posted by the state harness and heard by whichever view
// is on screen: scroll a section (by its scroll identity) to the top, open the demonstration style
// editors. It lives beside the state because views may not include the developer tools. A request
// nobody hears does nothing. GUI thread only.
class DemoBus : public QObject {
    Q_OBJECT

public:
    static DemoBus &shared();

Q_SIGNALS:
    void demoScroll(const QString &section);
    void demoOpenStyles();
};

} // namespace corvelle
