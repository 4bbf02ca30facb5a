/*
 * Offers recordings to add to the open document, either after the last one or on top at the
 * playhead. The constructor builds the fixed frame and leaves the list empty; rebuild() fills it
 * from the document and the app's clip entries, and has to be called again when those change.
 * Spare clips are added directly, library clips are first staged into the project's bundle on a
 * worker thread, and a new recording is left as a pending append for the record step. Each path
 * closes the picker once it has gone through.
 */
#include "app/timeline/add_recording_picker.h"

#include "app/document/player_controller.h"
#include "app/document/project_document.h"
#include "app/state/app_state.h"
#include "app/state/produce_ui.h"
#include "app/timeline/timeline_lanes.h"
#include "app/ui/accent_compact_button_style.h"
#include "app/ui/shared_styles.h"
#include "app/ui/styled_button.h"
#include "app/ui/theme.h"
#include "core/model/errors.h"
#include "core/model/overlay_lanes.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSet>
#include <QThreadPool>
#include <QVBoxLayout>

namespace corvelle {

namespace {

// Sets the colour through the palette's WindowText role, which QLabel draws plain text with. The
// parent owns the label.
QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

QLabel *sectionHeader(const QString &text, QWidget *parent)
{
    QFont font = Theme::font(9.5, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    QLabel *l = label(text, font, Theme::textTertiary(), parent);
    l->setContentsMargins(0, 4, 0, 0);
    return l;
}

} // namespace

AddRecordingPicker::AddRecordingPicker(AppState &app, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
{
    // The width is fixed at 390, which leaves 390 - 2 * 14 = 362 for the content; only the height
    // follows the rows.
    setFixedWidth(390);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    column->addWidget(label(QStringLiteral("Add recording"), Theme::font(13, QFont::Bold), Qt::white, this));
    QLabel *note = label(QStringLiteral("Add puts it after the last recording. Add on top plays it over the screen on its "
                                        "own lane, from the playhead."),
        Theme::font(11.5), Theme::textSecondary(), this);
    note->setWordWrap(true);
    column->addWidget(note);
    ButtonLabel record;
    record.title = QStringLiteral("Record a new one");
    record.icon = LabelIcon::symbol(QStringLiteral("record.circle"), 12);
    auto *recordButton = new StyledButton(std::make_shared<AccentCompactButtonStyle>(), record, this);
    connect(recordButton, &QAbstractButton::clicked, this, &AddRecordingPicker::recordNewOne);
    column->addWidget(recordButton, 0, Qt::AlignLeft);
    column->addWidget(new Divider1(this));
    auto *scroll = new QScrollArea(this);
    // Kept because rebuild() sets the scroll area's height each time the rows change.
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_list = new QWidget(scroll);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);
    scroll->setWidget(m_list);
    column->addWidget(scroll);
}

// Clips of the project that can be offered again. One whose id is also on the timeline is left
// out, as is one without a positive duration; the order of the project's list is kept.
QList<Clip> AddRecordingPicker::spareClips(const Project &project)
{
    QSet<QUuid> onTimeline;
    for (const Clip &c : project.clips)
        onTimeline.insert(c.id);
    QList<Clip> list;
    for (const Clip &c : project.spareClips)
        if (c.duration > 0 && !onTimeline.contains(c.id))
            list << c;
    return list;
}

// Library entries the project does not hold in either of its lists. With A on the timeline, B
// spare and entries A, B and D, only D remains. A spare clip of zero length counts as held too, so
// it shows up in neither section.
QList<ClipEntry> AddRecordingPicker::otherClips(const Project &project, const QList<ClipEntry> &entries)
{
    QSet<QUuid> held;
    for (const Clip &c : project.clips)
        held.insert(c.id);
    for (const Clip &c : project.spareClips)
        held.insert(c.id);
    QList<ClipEntry> list;
    for (const ClipEntry &e : entries)
        if (!held.contains(e.clip.id))
            list << e;
    return list;
}

void AddRecordingPicker::rebuild()
{
    // takeAt() hands over the layout item but not its widget, so both are released here. The
    // stretch at the end is an item without a widget. Widgets go through deleteLater() because a
    // signal of theirs may still be running.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    ProjectDocument *doc = m_app.document();
    // Without a document the list stays empty, as the old rows are already gone.
    if (!doc)
        return;
    // Builds one row with a title, a subtitle and two buttons. The actions are taken by value and
    // copied into the connections, so they outlive this call.
    const auto row = [this](const QString &title, const QString &subtitle, std::function<void()> onTop,
                         std::function<void()> add) {
        auto *w = new QWidget(m_list);
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 3, 0, 3);
        h->setSpacing(8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(label(title, Theme::font(12.5, QFont::Medium), Qt::white, w));
        texts->addWidget(label(subtitle, Theme::font(10.5, QFont::Normal, true), Theme::textTertiary(), w));
        h->addLayout(texts);
        h->addStretch(1);
        auto *top = new StyledButton(std::make_shared<SecondaryButtonStyle>(true), QStringLiteral("Add on top"), w);
        auto *plain = new StyledButton(std::make_shared<SecondaryButtonStyle>(true), QStringLiteral("Add"), w);
        // Deferred: the action may close the popover and rebuild the rows under the pressed button.
        connect(top, &QAbstractButton::clicked, this, [this, onTop] { QMetaObject::invokeMethod(this, onTop, Qt::QueuedConnection); });
        // With this as context object, a queued action is discarded if the picker is destroyed
        // before it runs.
        connect(plain, &QAbstractButton::clicked, this, [this, add] { QMetaObject::invokeMethod(this, add, Qt::QueuedConnection); });
        h->addWidget(top);
        h->addWidget(plain);
        m_rows->addWidget(w);
    };
    const QList<Clip> spares = spareClips(doc->project());
    if (!spares.isEmpty()) {
        m_rows->addWidget(sectionHeader(QStringLiteral("IN THIS PROJECT · not on the timeline"), m_list));
        for (const Clip &clip : spares) {
            const QString title = clip.name.value_or(clip.sourceName);
            // The clip is captured by value, so the row keeps working on its own copy if the
            // project's list changes before the click.
            row(title, LaneRules::durationText(clip.duration), [this, clip] { addSpare(clip, true); },
                [this, clip] { addSpare(clip, false); });
        }
    }
    // This header appears even with no entries, since the hint below needs it; the section above
    // is left out when it is empty.
    m_rows->addWidget(sectionHeader(QStringLiteral("ALL CLIPS"), m_list));
    const QList<ClipEntry> others = otherClips(doc->project(), m_app.clipEntries());
    if (others.isEmpty()) {
        QLabel *empty = label(QStringLiteral("No other clips yet. Record one, or add clips from All clips."),
            Theme::font(11.5), Theme::textTertiary(), m_list);
        empty->setWordWrap(true);
        empty->setContentsMargins(0, 4, 0, 4);
        m_rows->addWidget(empty);
    }
    for (const ClipEntry &entry : others) {
        QString subtitle = LaneRules::durationText(entry.clip.duration);
        // Only the first user of a clip is named, however many there are.
        if (!entry.usedIn.isEmpty())
            subtitle += QStringLiteral(" · ") + entry.usedIn.front().name;
        row(entry.name, subtitle, [this, entry] { addLibraryClip(entry, true); }, [this, entry] { addLibraryClip(entry, false); });
    }
    // Takes up spare height, so that the rows stay at the top.
    m_rows->addStretch(1);
    // As tall as the rows, up to 240: the scroll area's own hint lags behind rows just added.
    m_scroll->setFixedHeight(std::min(m_list->sizeHint().height(), 240));
    // Comes after the scroll area's new height is set; earlier, the picker would be sized for the
    // previous rows.
    adjustSize();
}

void AddRecordingPicker::addSpare(const Clip &clip, bool onTop)
{
    ProjectDocument *doc = m_app.document();
    if (!doc)
        return;
    // The playhead is read before the edit and used for the overlay only; addRecording() gets no
    // time.
    const double t = m_app.player().currentSourceTime();
    const QString title = clip.name.value_or(clip.sourceName);
    if (onTop)
        doc->addOverlay(clip, std::nullopt, t);
    else
        doc->addRecording(clip);
    m_app.ui().setAddRecordingOpen(false);
    m_app.toast(QStringLiteral("Added ") + title + (onTop ? QStringLiteral(" on top") : QString()));
}

void AddRecordingPicker::addLibraryClip(const ClipEntry &entry, bool onTop)
{
    ProjectDocument *doc = m_app.document();
    if (!doc)
        return;
    // Taken at the click, not when the copy is done: the overlay lands where the playhead stood
    // when the user chose it, even if playback moves on meanwhile.
    const double t = m_app.player().currentSourceTime();
    // Source, bundle and name are copied here so that the worker touches neither the document nor
    // the entry. The two QPointers merely travel through it and are tested back on the GUI thread.
    const ClipSource source = entry.source;
    const ProjectBundle bundle = doc->bundle();
    const QString name = entry.name;
    QPointer<ProjectDocument> target(doc);
    QPointer<AddRecordingPicker> self(this);
    AppState *app = &m_app;
    // The copy can take long: a worker makes it; the edit and the toast follow on the GUI thread, and a
    // result for a document closed or replaced meanwhile is dropped.
    QThreadPool::globalInstance()->start([source, bundle, target, self, app, name, onTop, t] {
        // Stays empty when staging throws. Exceptions are turned into text here, because one that
        // left the worker's function would end the program.
        std::optional<Clip> staged;
        QString error;
        try {
            staged = ClipLibrary::stage(source, bundle);
        } catch (const Error &e) {
            error = e.message();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [staged, error, target, self, app, name, onTop, t] {
            // The order counts: app is a bare pointer and is used only after the picker and the
            // document are known to exist. The last test drops the result when another document
            // has become the current one.
            if (!self || !target || app->document() != target.data())
                return;
            if (!staged) {
                // The picker stays open after a failure, so another clip can be chosen.
                app->toast(error);
                return;
            }
            if (onTop)
                target->addOverlay(*staged, std::nullopt, t);
            else
                target->addRecording(*staged);
            app->ui().setAddRecordingOpen(false);
            app->toast(QStringLiteral("Added “") + name + (onTop ? QStringLiteral("” on top") : QStringLiteral("”")));
        });
    });
}

void AddRecordingPicker::recordNewOne()
{
    ProjectDocument *doc = m_app.document();
    if (!doc)
        return;
    // Saved before the app leaves for the record step. The pending append names the project by its
    // bundle's url and name, not by a pointer to this document.
    doc->saveNow();
    const QString name = doc->project().name;
    // Set before go(), so the request is already in place when the record step is entered.
    m_app.setPendingAppend(PendingAppend {doc->bundle().url, name});
    m_app.ui().setAddRecordingOpen(false);
    m_app.go(WorkflowStep::record);
    m_app.toast(QStringLiteral("Record the new take. It is added to “") + name + QStringLiteral("” when you stop."));
}

} // namespace corvelle
