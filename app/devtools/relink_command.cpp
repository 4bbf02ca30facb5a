#include "app/devtools/relink_command.h"

#include "app/devtools/bundle_write_lock.h"
#include "app/devtools/dev_interrupt.h"
#include "core/storage/project_bundle.h"

namespace corvelle::DevCommands {

int relink(const ProjectBundle &bundle, const QString &media, const LineSink &print)
{
    // A window that has the project open would go on without the new recording, or save over it.
    BundleWriteLock lock(bundle);
    if (const std::optional<QString> why = lock.take()) {
        print(QStringLiteral("relink failed: ") + *why);
        return 1;
    }
    Project project;
    try {
        project = bundle.readProject();
    } catch (const Error &e) {
        print(QStringLiteral("relink failed: ") + e.message());
        return 0;
    }
    const std::optional<Clip> clip = project.mainClip();
    if (!clip) {
        print(QStringLiteral("relink failed: no clip"));
        return 1;
    }
    // Nor may it lead to another clip's files.
    Project others = project;
    for (Clip &each : others.clips) {
        if (each.id == clip->id)
            each.screenFile.clear();
    }
    if (const std::optional<QString> destination = bundle.file(clip->screenFile);
        destination && bundle.isOwnFile(others, *destination)) {
        print(QStringLiteral("relink failed: Couldn't copy the file into the project. The clip's screen file %1 is "
                             "another of the project's files.")
                  .arg(clip->screenFile));
        return 0;
    }
    try {
        bundle.relinkScreen(*clip, media, {}, interruptToken());
    } catch (const Error &e) {
        print(QStringLiteral("relink failed: ") + e.message());
        return 0;
    } catch (const std::exception &e) {
        print(QStringLiteral("relink failed: ") + unexpectedFailure(e));
        return 0;
    }
    // project.json stays as it is: the relink keeps the clip's file name.
    print(QStringLiteral("relinked ") + clip->screenFile + QStringLiteral(" exists=")
          + (bundle.exists(clip->screenFile) ? QStringLiteral("true") : QStringLiteral("false")));
    return 0;
}

} // namespace corvelle::DevCommands
