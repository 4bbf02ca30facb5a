/*
 * Shows the onboarding, record setup and recording windows with fixed sample data in place of real
 * permissions, sources and takes. applyRecordingState splits the names into three families.
 * Onboarding names set permission statuses and a stage; setup names fill the recorder through
 * installSampleSources and go to the record screen, some opening the region picker later by timer;
 * recording names put an elapsed time on the recorder and open one floating window. Some states
 * also write to QSettings, and those values outlast the run.
 */
#include "app/devtools/recording_states.h"

#include "app/devtools/state_harness.h"
#include "app/recording/floating_windows.h"
#include "app/recording/hud_views.h"
#include "app/recording/recording_controller.h"
#include "app/recording/source_thumbnails.h"
#include "app/setup/notes_editor.h"
#include "app/setup/record_setup_view.h"
#include "app/state/app_state.h"
#include "app/state/permission_center.h"
#include "app/ui/rounded_shape.h"

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTimer>

namespace corvelle::StateHarness {

namespace {

// How long the first-start sheet takes to leave the screen once hidden.
constexpr int sheetGoneMs = 600;

using S = PermissionStatus;
using Statuses = PermissionCenter::StatusMap;

// All four parameters have the same type, so a swapped pair would compile: the order is screen,
// camera, microphone, input.
Statuses preset(S screen, S camera, S microphone, S input)
{
    return { { PermissionKind::screen, screen }, { PermissionKind::camera, camera },
        { PermissionKind::microphone, microphone }, { PermissionKind::input, input } };
}

// "record-camera-blocked" applies a second preset over the first, so setStatus has to take effect
// on a permission centre that is already frozen.
void applyPreset(AppState &app, const Statuses &statuses)
{
    app.permissions().setStatus(statuses);
    app.permissions().setFrozen(true);
}

// Also the text that open notes editors are compared with, so the settings and the editors end up
// the same.
const QString sampleNotes = QStringLiteral("1. Open Settings from the sidebar\n2. Change the invoice prefix\n"
                                           "3. Click Save, wait for the green check\n4. Mention the export shortcut ⌘E");

QImage sampleThumbnail(bool dark, const QColor &accent)
{
    QImage image(560, 350, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared before painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawSampleWindow(painter, dark, accent, QRectF(0, 0, 560, 350));
    return image;
}

// Components run from 0 to 1, with alpha opaque unless given.
QColor rgb(double r, double g, double b, double a = 1)
{
    QColor c;
    c.setRgbF(float(r), float(g), float(b), float(a));
    return c;
}

void showRecordScreen(AppState &app)
{
    QPointer<AppState> weak(&app);
    // Four independent timers, at 0, 3, 5 and 7 s. The later ones return to the record step if
    // something has moved the app elsewhere in the meantime, so a step change made in the first
    // seconds does not last.
    for (int seconds : { 0, 3, 5, 7 })
        QTimer::singleShot(seconds * 1000, &app, [weak] {
            if (weak)
                weak->go(WorkflowStep::record);
        });
}

// Ends in a full set of granted permissions, sample sources, a selected window and frozen
// thumbnails. States that need something different have to change it after this call.
void installSampleSources(AppState &app, SourceMode mode)
{
    applyPreset(app, preset(S::granted, S::granted, S::granted, S::granted));
    RecordingController &rec = app.recorder();
    rec.setDemoSources(true);
    // Region mode would open the picker the first time: the record states show the screen itself.
    if (mode == SourceMode::region)
        QSettings().setValue(RecordSetupView::regionPickedOnceKey, true);
    // The region flag above has to be stored by now, since entering the mode is what would open
    // the picker.
    rec.setSourceMode(mode);
    // Keeps the recorder's own display id, so the sample entry, its thumbnail and the floating
    // windows opened by id all refer to the same display.
    const std::uint32_t display = rec.displayID();
    rec.setDisplays({ DisplayOption { display, QStringLiteral("Studio Display"), Size { 3440, 1440 } } });
    // The ids 9001 to 9004 are made up and tie three places together: this list, the selected
    // window and the thumbnail map below. A window added here needs a picture under the same id.
    rec.setWindows({
        WindowOption { 9001, QStringLiteral("Assistant"), QStringLiteral("New chat"), Size { 1200, 800 }, 0, QStringLiteral("assistant") },
        WindowOption { 9002, QStringLiteral("Browser"), QStringLiteral("Invoice template"), Size { 1400, 900 }, 0, QStringLiteral("browser") },
        WindowOption { 9003, QStringLiteral("Browser"), QStringLiteral("Product video"), Size { 1400, 900 }, 0, QStringLiteral("browser") },
        WindowOption { 9004, QStringLiteral("Terminal"), QStringLiteral("~/projects"), Size { 960, 600 }, 0, QStringLiteral("terminal") },
    });
    rec.setWindowID(9001);
    SourceThumbnails::Pictures windows {
        { 9001, sampleThumbnail(true, rgb(0.16, 0.16, 0.20)) },
        { 9002, sampleThumbnail(false, rgb(0.91, 0.89, 0.97)) },
        { 9003, sampleThumbnail(false, rgb(0.07, 0.07, 0.07)) },
        { 9004, sampleThumbnail(true, rgb(0.25, 0.75, 0.42, 0.8)) },
    };
    // The sample pictures go in first and are then frozen, to keep later captures from replacing
    // them.
    rec.thumbs().setPictures(windows, { { display, sampleThumbnail(true, rgb(0.30, 0.35, 0.55)) } });
    rec.thumbs().setFrozen(true);
    showRecordScreen(app);
}

// The recorder hands out the TakeFloatingWindows interface; the result is null when another
// implementation is behind it.
FloatingWindows *floatingOf(AppState &app) { return dynamic_cast<FloatingWindows *>(&app.recorder().floating()); }

// Without a tray host the item's picture shows in a window of its own, for the window shot.
void showMenuBarStandIn(double seconds)
{
    // One label is reused by later calls. It has no parent, and the QPointer turns null if it is
    // deleted, so the next call builds a new one.
    static QPointer<QLabel> window;
    if (!window) {
        window = new QLabel;
        window->setObjectName(QStringLiteral("menuBarTimer"));
        window->setWindowFlag(Qt::FramelessWindowHint);
        // Keeps the focus where it was when the label appears.
        window->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    const QImage picture = Hud::menuBarImage(Hud::timeText(seconds), 0);
    window->setPixmap(QPixmap::fromImage(picture));
    // The extra 16 by 12 pixels become a margin of 8 at the sides and 6 above and below, as the
    // picture is centred.
    window->setFixedSize(picture.size() + QSize(16, 12));
    window->setAlignment(Qt::AlignCenter);
    window->setStyleSheet(QStringLiteral("background: #202024"));
    window->show();
}

} // namespace

void drawSampleWindow(QPainter &painter, bool dark, const QColor &accent, const QRectF &rect)
{
    // Laid out from the bottom-left as the thumbnails are specified; (x, y, w, h) is (x, H − y − h, w, h).
    const double w = rect.width();
    const double h = rect.height();
    // Flips y, because Qt counts from the top. For a height of 350 the title bar is box(0, 308, w,
    // 42), which lands at 350 - 308 - 42 = 0, the top edge.
    auto box = [&](double x, double y, double bw, double bh) { return QRectF(rect.x() + x, rect.y() + h - y - bh, bw, bh); };
    // Paired with the restore at the end, so the caller's pen, brush and hints come back
    // unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect, dark ? rgb(0.09, 0.09, 0.11) : QColor(Qt::white));
    painter.fillRect(box(0, h - 42, w, 42), dark ? rgb(0.16, 0.16, 0.20) : rgb(0.90, 0.90, 0.92));
    const QColor buttons[] = { QColor(0xFF, 0x4D, 0x4F), QColor(0xF5, 0xB8, 0x3D), QColor(0x3F, 0xB9, 0x50) };
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(buttons[i]);
        // The circles start at x = 14, 34 and 54, each 12 wide and 16 below the top, inside the 42
        // high title bar.
        painter.drawEllipse(box(14 + 20 * i, h - 28, 12, 12));
    }
    painter.setBrush(accent);
    // At 560 by 350 this is 347.2 by 210 at x = 168, y = 110. The side panel drawn next has the
    // same height and spans x = 30 to 142, which leaves a gap of 26.
    painter.drawPath(RoundedShape::path(box(0.3 * w, 30, 0.62 * w, 0.6 * h), 8));
    // The alpha is truncated: 0.08 × 255 gives 20 on dark, 0.06 × 255 gives 15 on light.
    painter.setBrush(dark ? QColor(255, 255, 255, int(0.08 * 255)) : QColor(0, 0, 0, int(0.06 * 255)));
    painter.drawPath(RoundedShape::path(box(30, 30, 0.2 * w, 0.6 * h), 8));
    painter.restore();
}

bool applyRecordingState(const QString &name, AppState &app)
{
    RecordingController &rec = app.recorder();
    if (name == QLatin1String("onboarding-welcome") || name == QLatin1String("onboarding-permissions")
        || name == QLatin1String("onboarding-screen-off")) {
        // Only three full names get this far, so the suffix is enough to tell them apart. The
        // presets differ in the screen permission alone: undecided, granted or denied.
        if (name.endsWith(QLatin1String("welcome"))) {
            applyPreset(app, preset(S::notDetermined, S::notDetermined, S::notDetermined, S::notDetermined));
            app.setOnboardingStage(OnboardingStage::welcome);
        } else if (name.endsWith(QLatin1String("permissions"))) {
            applyPreset(app, preset(S::granted, S::notDetermined, S::notDetermined, S::notDetermined));
            app.setOnboardingStage(OnboardingStage::permissions);
        } else {
            applyPreset(app, preset(S::denied, S::notDetermined, S::notDetermined, S::notDetermined));
            app.setOnboardingStage(OnboardingStage::screenOff);
        }
        // Shown last, when the statuses and the stage are already in place.
        app.setShowPermissions(true);
        return true;
    }

    static const QStringList setup { QStringLiteral("record-window"), QStringLiteral("record-window-search"),
        QStringLiteral("record-notes"), QStringLiteral("record-camera-blocked"), QStringLiteral("record-display"),
        QStringLiteral("record-region"), QStringLiteral("region-picker"), QStringLiteral("region-picker-crosshair"),
        QStringLiteral("region-picker-snap") };
    static const QStringList recording { QStringLiteral("recording-bar"), QStringLiteral("recording-paused"),
        QStringLiteral("recording-saving"), QStringLiteral("recording-notes"), QStringLiteral("recording-outline"),
        QStringLiteral("recording-countdown"), QStringLiteral("recording-menubar") };
    // Together the two lists decide what is accepted; other names are turned away before anything
    // changes. A name added to a list without its own branch falls into that family's last else.
    if (!setup.contains(name) && !recording.contains(name))
        return false;
    // With fresh settings the start opens the permission sheet over the record screen.
    app.setShowPermissions(false);

    if (setup.contains(name)) {
        if (name == QLatin1String("record-window") || name == QLatin1String("record-window-search")) {
            installSampleSources(app, SourceMode::window);
        } else if (name == QLatin1String("record-notes")) {
            installSampleSources(app, SourceMode::region);
            // The stored text serves an editor built later; the loop below serves those that
            // already exist.
            QSettings().setValue(QStringLiteral("speakerNotes"), sampleNotes);
            rec.setShowNotes(true);
            // The record screen's editor read the settings when it was built: give it the sample too.
            for (QWidget *window : QApplication::topLevelWidgets())
                for (SpeakerNotesEditor *editor : window->findChildren<SpeakerNotesEditor *>())
                    if (editor->editor()->toPlainText() != sampleNotes)
                        editor->editor()->setPlainText(sampleNotes);
        } else if (name == QLatin1String("record-camera-blocked")) {
            installSampleSources(app, SourceMode::window);
            // Has to follow installSampleSources, which grants everything. Camera and microphone
            // are both denied here.
            applyPreset(app, preset(S::granted, S::denied, S::denied, S::granted));
        } else if (name == QLatin1String("record-display")) {
            installSampleSources(app, SourceMode::display);
        } else if (name == QLatin1String("record-region")) {
            installSampleSources(app, SourceMode::region);
            // Set after the sources, so the sample region is the last value the recorder gets.
            rec.setRegion(Rect { 86, 121, 1556, 875 });
        } else {
            // The three picker names: the first opens with a selection, the other two with only a
            // hover point. The point (400, 300) of "region-picker-snap" lies inside the sample
            // Browser rectangle passed below, while (1204, 388) of the crosshair state lies
            // outside it.
            installSampleSources(app, SourceMode::region);
            std::optional<Rect> start;
            std::optional<Point> hover;
            if (name == QLatin1String("region-picker"))
                start = Rect { 220, 110, 640, 360 };
            else if (name == QLatin1String("region-picker-crosshair"))
                hover = Point { 1204, 388 };
            else
                hover = Point { 400, 300 };
            // The picker paints a capture of its display taken as it opens: give the sheet that was
            // just hidden time to leave the screen first.
            QPointer<AppState> state(&app);
            QTimer::singleShot(sheetGoneMs, &app, [state, start, hover] {
                if (!state)
                    return;
                RecordingController &controller = state->recorder();
                // The result callback is empty, so a choice made in the picker changes nothing in
                // the recorder.
                controller.floating().showRegionPicker(controller.displayID(), CaptureAspect::wide, start,
                    QList<std::pair<QString, Rect>> { { QStringLiteral("Browser"), Rect { 150, 120, 820, 520 } } },
                    hover, [](std::optional<Rect>, std::optional<CaptureAspect>) {});
            });
        }
        return true;
    }

    // Recording states open their windows directly and do not call installSampleSources, so the
    // source lists and the app's current step stay as they are.
    applyPreset(app, preset(S::granted, S::granted, S::granted, S::granted));
    QSettings().setValue(QStringLiteral("speakerNotes"), sampleNotes);
    // 134 s is 2 min 14 s; the menu bar state below passes the same figure to its timer.
    rec.setHarnessElapsed(134);
    TakeFloatingWindows &floating = rec.floating();
    const std::uint32_t display = rec.displayID();
    if (name == QLatin1String("recording-bar") || name == QLatin1String("recording-paused")
        || name == QLatin1String("recording-saving")) {
        // The state is set before the bar opens, so the bar can show it from the start. After the
        // two tests only "recording-saving" is left, which maps to finishing.
        rec.setHarnessState(name.endsWith(QLatin1String("bar")) ? RecordingController::State::recording
                : name.endsWith(QLatin1String("paused"))        ? RecordingController::State::paused
                                                                : RecordingController::State::finishing);
        floating.showControlBar(display);
    } else if (name == QLatin1String("recording-notes")) {
        // Stored before the notes window is shown, so the value is there if the window reads it on
        // opening.
        QSettings().setValue(QStringLiteral("speakerNotesLine"), 1);
        floating.showNotes(display);
    } else if (name == QLatin1String("recording-outline")) {
        // The outline takes a function that yields its rectangle; a constant answer keeps it in
        // place without a real window to follow.
        floating.showOutline(QStringLiteral("Recording this window"), [] { return std::optional(Rect { 160, 120, 760, 480 }); });
    } else if (name == QLatin1String("recording-countdown")) {
        floating.showCountdown(3, display);
    } else {
        floating.showMenuBarTimer([] {});
        floating.setElapsed(134);
        FloatingWindows *windows = floatingOf(app);
        // The label is used both when the cast fails and when there is no menu bar item, so a
        // picture of the timer exists either way.
        if (!windows || !windows->menuBarItem())
            showMenuBarStandIn(134);
    }
    return true;
}

void registerRecordingStates() { registerGroup(Group::recording, applyRecordingState); }

} // namespace corvelle::StateHarness
