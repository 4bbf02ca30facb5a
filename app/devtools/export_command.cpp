/*
 * Runs two developer commands that turn a stored project into an exported video or a set of still
 * PNG frames. Both load the scene from the bundle and build a composition from it; one hands that
 * to the exporter, the other asks an image generator for single frames. Neither writes the project
 * back. Nothing is returned, so the printed lines are how a caller learns the outcome, and errors
 * are caught here and printed.
 */
#include "app/devtools/export_command.h"

#include "app/devtools/dev_arguments.h"
#include "app/devtools/dev_interrupt.h"
#include "app/devtools/dev_scene.h"
#include "core/media/composition_reader.h"
#include "core/render/composition_builder.h"
#include "core/render/exporter.h"
#include "core/render/render_scene.h"
#include "core/render/svg_shape.h"
#include "core/storage/atomic_file.h"
#include "core/storage/project_bundle.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cmath>

namespace corvelle::DevCommands {

void exportProject(const ProjectBundle &bundle, const QString &output, const LineSink &print)
{
    const auto failed = [&](const QString &why) { print(QStringLiteral("export failed: ") + why); };
    try {
        const LoadedScene loaded = loadScene(bundle);
        // Writing over the recording or project.json would report success and destroy the project.
        if (bundle.isOwnFile(loaded.project, output))
            throw ExportError::cannotWrite(output + QStringLiteral(" is one of the project's own files"));
        // A copy, so the extension changes the format for this run alone; a name such as out.mp4
        // leaves the project's format in place.
        ExportSettings settings = loaded.project.exportSettings;
        const QString extension = QFileInfo(output).suffix().toLower();
        if (extension == QLatin1String("gif"))
            settings.format = ExportFormat::gif;
        else if (extension == QLatin1String("mov"))
            settings.format = ExportFormat::mov;
        const ExportJobSpec spec(settings, loaded.project.look.canvasAspect, output);
        // A hand-edited frame rate is refused before anything is built.
        spec.checkFrameRate();
        ExportJobSpec::checkDuration(loaded.scene->timeline.outputDuration());
        const BuiltComposition built =
            CompositionBuilder::build(bundle.url, loaded.scene, spec.renderSize(), int(spec.fps()));
        QElapsedTimer clock;
        clock.start();
        Exporter exporter(interruptToken());
        exporter.exportComposition(built, spec, [](double) {});
        // The clock started after the build, so the second figure covers the export alone. The
        // path is joined on afterwards because a "%" in it would be read as a format directive.
        print(QString::asprintf("exported %.1fs of video in %.1fs \u2192 ", built.duration.seconds(),
                                double(clock.nsecsElapsed()) / 1e9)
              + output);
    } catch (const Error &e) {
        // Error is itself a std::exception, so its handler must stand first or its own message
        // would be lost to the general one.
        failed(e.message());
    } catch (const std::exception &e) {
        failed(unexpectedFailure(e));
    }
}

void snap(const ProjectBundle &bundle, const QString &outputDir, const QList<double> &times, const LineSink &print)
{
    const auto failed = [&](const QString &why) { print(QStringLiteral("snap failed: ") + why); };
    try {
        const LoadedScene loaded = loadScene(bundle);
        // Size and frame rate are fixed here, so the project's export settings have no effect on
        // the snapped frames.
        const QSizeF renderSize = canvasSize(loaded.project.look.canvasAspect, 1080).toQSizeF();
        const BuiltComposition built = CompositionBuilder::build(bundle.url, loaded.scene, renderSize, 60);
        SVGShape::settle(loaded.scene->shapeFiles());
        ImageGenerator generator(built.composition, built.makeVideoComposition(renderSize, 60, true));
        if (!QDir().mkpath(outputDir)) {
            failed(QStringLiteral("Couldn't create the folder \u201C%1\u201D.").arg(outputDir));
            return;
        }
        for (const double t : times) {
            // The generator counts in 1/600 s; times that no tick can hold are refused like a time
            // past the end.
            if (!std::isfinite(t) || std::fabs(t) > 1e12) {
                failed(QStringLiteral("There's no frame at ") + DevArguments::shortest(t) + QStringLiteral(" s."));
                return;
            }
            // Rounded to the nearest tick: 1.2345 s is 740.7 ticks, so the frame at 741/600 =
            // 1.235 s is taken. The limit of 1e12 above keeps the product at 6e14, well inside 64
            // bits.
            const QImage image = generator.copyImage(MediaTime(std::llround(t * 600), 600));
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            if (!png.isEmpty()) {
                // 1.5 gives frame-001.50.png. Times that agree to the hundredth share one name, so
                // asking for both 1.501 and 1.502 leaves one file.
                const QString path = QDir(outputDir).filePath(QString::asprintf("frame-%06.2f.png", t));
                // Whole or not at all, and never in place of a device or FIFO.
                try {
                    AtomicFile::write(path, png);
                } catch (const Error &e) {
                    failed(e.message());
                    return;
                }
            }
            print(QStringLiteral("snap ") + DevArguments::shortest(t));
        }
    } catch (const Error &e) {
        failed(e.message());
    } catch (const std::exception &e) {
        failed(unexpectedFailure(e));
    }
}

} // namespace corvelle::DevCommands
