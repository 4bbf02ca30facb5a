#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace corvelle {
struct ProjectBundle;
}

namespace corvelle::DevCommands {

using LineSink = std::function<void(const QString &)>;

// "-labedit": reads project.json, applies the operations in order (move, overlay, overlayfile, cut,
// speed), writes the project once and prints a summary. An operation with a number that is not finite,
// or an index that cannot name a clip, is refused as an unknown op and changes nothing.
void labEdit(const ProjectBundle &bundle, const QStringList &ops, const LineSink &print);

} // namespace corvelle::DevCommands
