/*
 * Builds the settings page and keeps its controls in step with AppSettings, LibraryUIState, the
 * permissions and the design notes. A click writes to one of those objects, and their change
 * signals run the refresh methods, which copy the stored values back into the controls. build has
 * to run before any refresh, because the refreshes use its widgets without null checks. Disk usage
 * is measured on a pool thread and handed back to the main thread, where a generation number drops
 * outdated results. The Updates section is added at construction or at a later show, whichever
 * first finds an updater.
 */
#include "app/settings/settings_view.h"

#include "app/document/desktop_services.h"
#include "app/document/export_job.h"
#include "app/settings/settings_kit.h"
#include "app/state/app_settings.h"
#include "app/state/app_state.h"
#include "app/state/bundle_config.h"
#include "app/state/design_notes_store.h"
#include "app/state/library_ui_state.h"
#include "app/state/permission_center.h"
#include "app/state/update_controller.h"
#include "app/state/updater.h"
#include "app/state/version_line.h"
#include "app/ui/info_card.h"
#include "app/ui/key_chip.h"
#include "app/ui/key_names.h"
#include "app/ui/lib_button_style.h"
#include "app/ui/lib_controls.h"
#include "app/ui/note_target.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/styled_button.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"
#include "core/model/errors.h"
#include "core/storage/project_library.h"

#include <QApplication>
#include <QDir>
#include <QEasingCurve>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace corvelle {

// These titles are also the keys of m_sections, so each must match the title its build method
// gives the section; otherwise scrollToSection finds no target. The order here is the order in the
// list and must follow the order in which build adds the sections.
const QStringList SettingsView::sections = { QStringLiteral("General"), QStringLiteral("Recording"),
    QStringLiteral("Export"), QStringLiteral("Storage"), QStringLiteral("Shortcuts"), QStringLiteral("Updates"),
    QStringLiteral("Privacy") };

// The storage bar: 260 × 6, projects in the accent, unused clips in #4A3F8A after them, on #2C2C35.
class UsageBar : public QWidget {
public:
    explicit UsageBar(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(260, 6);
    }
    void setUsage(const StorageUsage &usage)
    {
        m_usage = usage;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bar(rect());
        const QPainterPath capsule = RoundedShape::path(bar, RoundedShape::capsuleRadius(bar));
        painter.fillPath(capsule, QColor(0x2C, 0x2C, 0x35));
        // The two fills below are plain rectangles; the clip gives them the capsule's round ends.
        painter.setClipPath(capsule);
        // Both parts are shares of their sum, so together they fill the bar: 300 bytes of projects
        // and 100 unused give 260 * 300 / 400 = 195 and 65. The floor of 1 avoids a division by
        // zero before anything is measured, when only the background shows.
        const double total = std::max<double>(1, double(m_usage.projectsBytes) + double(m_usage.unusedBytes));
        const double projects = bar.width() * double(std::max<qint64>(m_usage.projectsBytes, 0)) / total;
        const double unused = bar.width() * double(std::max<qint64>(m_usage.unusedBytes, 0)) / total;
        painter.fillRect(QRectF(0, 0, projects, bar.height()), Theme::accent());
        painter.fillRect(QRectF(projects, 0, unused, bar.height()), QColor(0x4A, 0x3F, 0x8A));
    }

private:
    StorageUsage m_usage;
};

namespace {

// The library folder menu's face: the folder text (12.5 medium, cut in the middle) and a chevron,
// padded 12 and 10, 32 high and at most 320 wide, on #1C1C22 with a #2C2C35 border (radius 8).
class FolderMenuButton : public QAbstractButton {
public:
    static constexpr int maxWidth = 320;

    explicit FolderMenuButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // Adds up left padding, text, gap, chevron and right padding. The last 1 makes up for the
        // fraction that int cuts off: a text 100.4 wide gives 139.4 and then 140, so it is not
        // elided for want of part of a pixel.
        return { int(std::min<double>(maxWidth, 12 + metrics.horizontalAdvance(text()) + 8 + 9 + 10) + 1), 32 };
    }
    QSize minimumSizeHint() const override { return { 80, 32 }; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame(rect());
        RoundedShape::fill(painter, frame, 8, QColor(0x1C, 0x1C, 0x22));
        RoundedShape::border(painter, frame, 8, QColor(0x2C, 0x2C, 0x35), 1);
        const QRectF chevron(frame.right() - 10 - 9, frame.center().y() - 4.5, 9, 9);
        // Takes what the chevron leaves: at a width of 140 the chevron starts at 121 and the text
        // gets 121 - 8 - 12 = 101. These numbers must agree with those in sizeHint, or a text that
        // should fit is cut.
        const QRectF textRect(12, 0, chevron.left() - 8 - 12, frame.height());
        painter.setFont(font());
        painter.setPen(SettingsLook::titleText);
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetricsF(font()).elidedText(text(), Qt::ElideMiddle, textRect.width()));
        LabelIcon::symbol(QStringLiteral("chevron.down"), 9).paint(painter, chevron, SettingsLook::quietText);
    }
};

std::shared_ptr<const ButtonStyle> libButton(bool primary, double height, double fontSize)
{
    return std::make_shared<LibButtonStyle>(primary, false, height, fontSize);
}

// An empty symbol gives a label without an icon; otherwise the icon is drawn at the font's size.
// Without a parent, the button is adopted by the widget whose layout it is put in.
StyledButton *makeButton(const QString &title, const QString &symbol, bool primary, double height, double fontSize,
    QWidget *parent = nullptr)
{
    ButtonLabel label { title, symbol.isEmpty() ? LabelIcon() : LabelIcon::symbol(symbol, fontSize), 6 };
    auto *button = new StyledButton(libButton(primary, height, fontSize), label, parent);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// Wraps the widgets in a bare container and takes them over as its children. The container has no
// parent yet, so the caller has to place it. leadingStretch pushes the widgets to the right edge.
QWidget *hbox(std::initializer_list<QWidget *> widgets, int spacing, bool leadingStretch)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    if (leadingStretch)
        layout->addStretch(1);
    for (QWidget *widget : widgets)
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    return row;
}

QString resolutionLabel(ExportResolution resolution)
{
    switch (resolution) {
    case ExportResolution::p720:
        return QStringLiteral("720p");
    case ExportResolution::p1080:
        return QStringLiteral("1080p");
    case ExportResolution::p4k:
        return QStringLiteral("4K");
    }
    // Reached only by a value outside the enum, for instance one cast from a bad integer; it shows
    // as empty text.
    return {};
}

const QString removeFailedPrefix = QStringLiteral("Couldn't move the unused clips to the Trash. ");

} // namespace

SettingsView::SettingsView(AppState &app, AppSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_settings(settings)
{
    // The folder question is held in a function member, so chooseLibraryFolder depends only on its
    // result: a path, or nullopt when the dialog is cancelled or nothing is selected.
    m_chooseFolder = [](QWidget *parent, const QString &start) -> std::optional<QString> {
        QFileDialog dialog(parent, QStringLiteral("Save recordings to"), start);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Use folder"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    };
    ShellNav::setNoteTarget(this, QStringLiteral("settings"));
    // Comes before the connections and the refreshes, since their handlers use m_list,
    // m_crashReports and the other widgets made here.
    build();

    LibraryUIState &ui = app.libraryUI();
    // The one path for a section change, whether it came from this page's list or from other code:
    // the state changes first, then the list and the scroll position follow.
    connect(&ui, &LibraryUIState::settingsSectionChanged, this, [this] {
        m_list->setSelected(m_app.libraryUI().settingsSection());
        scrollToSection(m_app.libraryUI().settingsSection(), true);
    });
    connect(&ui, &LibraryUIState::settingsErrorChanged, this, &SettingsView::refreshError);
    connect(&ui, &LibraryUIState::confirmRemoveUnusedChanged, this, &SettingsView::refreshStorage);
    connect(&settings, &AppSettings::launchAtLoginErrorChanged, this, &SettingsView::refreshError);
    connect(&settings, &AppSettings::launchAtLoginChanged, this, &SettingsView::refreshGeneral);
    connect(&settings, &AppSettings::afterRecordingChanged, this, &SettingsView::refreshGeneral);
    connect(&settings, &AppSettings::showMenuBarTimerChanged, this, &SettingsView::refreshGeneral);
    // The loop needs signals of one and the same member pointer type; a signal with another
    // signature has to be connected on its own.
    for (auto signal : { &AppSettings::libraryFolderChanged, &AppSettings::hideDesktopIconsChanged,
             &AppSettings::highlightClicksChanged, &AppSettings::exportFormatChanged, &AppSettings::exportSizeChanged,
             &AppSettings::exportFPSChanged })
        connect(&settings, signal, this, &SettingsView::refreshRecordingAndExport);
    connect(&app.permissions(), &PermissionCenter::statusChanged, this, &SettingsView::refreshGeneral);
    connect(&app.permissions(), &PermissionCenter::notFoundChanged, this, &SettingsView::refreshGeneral);
    connect(&app.designNotes(), &DesignNotesStore::activeChanged, this, &SettingsView::refreshGeneral);
    connect(&app.designNotes(), &DesignNotesStore::notesChanged, this, &SettingsView::refreshGeneral);
    connect(&app, &AppState::crashAutoSendChanged, this,
        [this] { m_crashReports->setChecked(m_app.crashAutoSend()); });
    // The signals tell only of later changes, so the first values are copied in by hand.
    refreshError();
    refreshGeneral();
    refreshRecordingAndExport();
    refreshStorage();
}

SettingsView::~SettingsView() = default;

void SettingsView::build()
{
    auto *page = new QHBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_list = new SettingsSectionList(sections, this);
    m_list->setSelected(m_app.libraryUI().settingsSection());
    // Only writes the choice to the shared state. The selection moves when settingsSectionChanged
    // comes back, so the list cannot drift from the state.
    connect(m_list, &SettingsSectionList::chosen, this,
        [this](const QString &title) { m_app.libraryUI().setSettingsSection(title); });
    page->addWidget(m_list);
    auto *separator = new QWidget(this);
    separator->setFixedWidth(1);
    // A plain widget paints its palette's Window colour only with this on; without it the
    // separator would not show its line colour.
    separator->setAutoFillBackground(true);
    QPalette line = separator->palette();
    line.setColor(QPalette::Window, SettingsLook::line);
    separator->setPalette(line);
    page->addWidget(separator);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto *holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(28, 22, 28, 22);
    holderLayout->setSpacing(0);
    m_content = new QWidget(holder);
    m_content->setMaximumWidth(contentMaxWidth);
    holderLayout->addWidget(m_content, 1); // up to its maximum width, then the stretch takes the rest
    holderLayout->addStretch(0);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(22);
    m_scroll->setWidget(holder);
    page->addWidget(m_scroll, 1);

    // The order of this braced list is the order on the page, and braced lists are evaluated left
    // to right. The Shortcuts section has to be in the column before ensureUpdates, which looks up
    // its place there.
    for (QWidget *section : { buildGeneral(), buildRecording(), buildExport(), buildStorage(), buildShortcuts() })
        m_column->addWidget(section);
    ensureUpdates();
    m_column->addWidget(buildPrivacy());
    m_column->addStretch(1);

    // One animation serves every scroll, so a new target can stop the one still running instead of
    // competing with it for the scroll bar.
    m_scrollAnimation = new QVariantAnimation(this);
    m_scrollAnimation->setDuration(scrollMs);
    m_scrollAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { m_scroll->verticalScrollBar()->setValue(value.toInt()); });
}

// Also files the row under its title, which row and refreshGeneral use to find it. Titles
// therefore have to be unique across all sections: a second row with the same title would replace
// the first in the lookup.
SettingsRow *SettingsView::addRow(SettingsSection *section, const QString &title, const QString &subtitle,
    QWidget *control, bool wraps)
{
    auto *row = new SettingsRow(title, subtitle, control, wraps);
    section->add(row);
    m_rows.insert(title, row);
    return row;
}

SettingsRow *SettingsView::row(const QString &title) const
{
    return m_rows.value(title);
}

QWidget *SettingsView::section(const QString &title) const
{
    return m_sections.value(title);
}

// Creates the controls without their values; refreshGeneral fills those in. The switches listen to
// clicked, not toggled, because setChecked in a refresh emits toggled but not clicked, so a
// refresh does not write the setting back.
QWidget *SettingsView::buildGeneral()
{
    auto *section = new SettingsSection(QStringLiteral("General"));
    m_sections.insert(section->title(), section);
    // The options travel as plain integers in QVariant, so the enum is cast to int here, and back
    // again in the label function and the handler.
    m_afterRecording = new LibSegmented(
        { QVariant::fromValue(int(AppSettings::AfterRecording::produce)),
            QVariant::fromValue(int(AppSettings::AfterRecording::library)) },
        [](const QVariant &option) {
            return option.toInt() == int(AppSettings::AfterRecording::produce) ? QStringLiteral("Produce")
                                                                              : QStringLiteral("Library");
        },
        26);
    connect(m_afterRecording, &LibSegmented::chosen, this,
        [this](const QVariant &option) { m_settings.setAfterRecording(AppSettings::AfterRecording(option.toInt())); });
    addRow(section, QStringLiteral("After recording, open"), QStringLiteral("Where you land when you press Stop"),
        m_afterRecording);

    m_launchAtLogin = new SettingSwitch;
    connect(m_launchAtLogin, &QAbstractButton::clicked, this, [this](bool on) {
        m_settings.setLaunchAtLogin(on);
        // The click already flipped the switch: after a failure the real state did not change, so no
        // change signal brings it back.
        m_launchAtLogin->setChecked(m_settings.launchAtLogin());
    });
    addRow(section, QStringLiteral("Launch at login"), {}, m_launchAtLogin);

    m_menuBarTimer = new SettingSwitch;
    connect(m_menuBarTimer, &QAbstractButton::clicked, this, [this](bool on) { m_settings.setShowMenuBarTimer(on); });
    addRow(section, QStringLiteral("Show timer in menu bar"), QStringLiteral("Click it to stop recording"), m_menuBarTimer);

    // refreshGeneral pairs these rows with its own array of kinds by index. Both lists must keep
    // the same order and length, or a row would show the state of another permission.
    for (PermissionKind kind :
        { PermissionKind::screen, PermissionKind::camera, PermissionKind::microphone, PermissionKind::input }) {
        StyledButton *allow = makeButton(QStringLiteral("Allow"), {}, false, 28, 12);
        // kind is captured by value, as the loop variable is gone by the time the button is
        // clicked.
        connect(allow, &QAbstractButton::clicked, this, [this, kind] { m_app.permissions().request(kind); });
        auto *allowed = new StyledButton(std::make_shared<PlainButtonStyle>(Theme::font(12, QFont::Medium), Theme::accent()),
            ButtonLabel { QStringLiteral("Allowed"), LabelIcon::symbol(QStringLiteral("checkmark"), 12), 6 });
        // This button only states a fact: it looks like a label with a checkmark, and neither
        // mouse nor Tab can reach it.
        allowed->setAttribute(Qt::WA_TransparentForMouseEvents);
        allowed->setFocusPolicy(Qt::NoFocus);
        allowed->hide();
        SettingsRow *row = addRow(section, permissionTitle(kind), QStringLiteral("Wendlow needs this to record"), allow);
        // The row shows one of the two buttons at a time. Making the spare one its child as well
        // gives it an owner from the start, even if the permission is never granted and setControl
        // never sees it.
        allowed->setParent(row);
        m_permissionRows.append({ row, { allow, allowed } });
    }

    m_designNotes = makeButton(QStringLiteral("Turn on"), {}, false, 28, 12);
    // Only flips the state; the button's text changes when activeChanged runs refreshGeneral.
    connect(m_designNotes, &QAbstractButton::clicked, this,
        [this] { m_app.designNotes().setActive(!m_app.designNotes().active()); });
    addRow(section, QStringLiteral("Design notes"), {}, m_designNotes);
    return section;
}

QWidget *SettingsView::buildRecording()
{
    auto *section = new SettingsSection(QStringLiteral("Recording"));
    m_sections.insert(section->title(), section);
    auto *folder = new FolderMenuButton(nullptr);
    folder->setFont(Theme::font(12.5, QFont::Medium));
    connect(folder, &QAbstractButton::clicked, this, [this, folder] {
        // Built anew for each click and kept on the stack: exec returns only once the menu has
        // closed, so it outlives its use.
        QMenu menu(this);
        menu.addAction(QStringLiteral("Choose folder…"), this, &SettingsView::chooseLibraryFolder);
        menu.addAction(QStringLiteral("Use ") + folderDisplay(ProjectLibrary::moviesDirectory(), QDir::homePath()), this,
            &SettingsView::useDefaultLibraryFolder);
        // Opens the menu 4 below the button's lower edge, in the global coordinates exec expects.
        menu.exec(folder->mapToGlobal(QPoint(0, folder->height() + 4)));
    });
    m_folderButton = folder;
    addRow(section, QStringLiteral("Save recordings to"), {}, folder);

    m_hideIcons = new SettingSwitch;
    connect(m_hideIcons, &QAbstractButton::clicked, this, [this](bool on) { m_settings.setHideDesktopIcons(on); });
    addRow(section, QStringLiteral("Hide desktop icons"),
        QStringLiteral("While recording only, where the desktop composites its windows"), m_hideIcons);
    m_highlightClicks = new SettingSwitch;
    connect(m_highlightClicks, &QAbstractButton::clicked, this, [this](bool on) { m_settings.setHighlightClicks(on); });
    addRow(section, QStringLiteral("Highlight clicks by default"), {}, m_highlightClicks);
    return section;
}

QWidget *SettingsView::buildExport()
{
    auto *section = new SettingsSection(QStringLiteral("Export"));
    m_sections.insert(section->title(), section);
    m_format = new LibSegmented({ int(ExportFormat::mp4), int(ExportFormat::gif), int(ExportFormat::mov) },
        [](const QVariant &option) {
            switch (ExportFormat(option.toInt())) {
            case ExportFormat::mp4:
                return QStringLiteral("MP4");
            case ExportFormat::gif:
                return QStringLiteral("GIF");
            case ExportFormat::mov:
                return QStringLiteral("MOV");
            }
            // A stored number that matches no format gets an empty label rather than a wrong one.
            return QString();
        },
        26);
    connect(m_format, &LibSegmented::chosen, this,
        [this](const QVariant &option) { m_settings.setExportFormat(ExportFormat(option.toInt())); });
    addRow(section, QStringLiteral("Format"), {}, m_format);

    m_size = new LibDropdown({ int(ExportResolution::p720), int(ExportResolution::p1080), int(ExportResolution::p4k) },
        [](const QVariant &option) { return resolutionLabel(ExportResolution(option.toInt())); });
    connect(m_size, &LibDropdown::chosen, this,
        [this](const QVariant &option) { m_settings.setExportSize(ExportResolution(option.toInt())); });
    addRow(section, QStringLiteral("Size"), {}, m_size);

    // The option is the frame rate itself, so the same number is label, selection and stored
    // setting.
    m_fps = new LibSegmented({ 30, 60 }, [](const QVariant &option) { return QString::number(option.toInt()); }, 26);
    connect(m_fps, &LibSegmented::chosen, this, [this](const QVariant &option) { m_settings.setExportFPS(option.toInt()); });
    addRow(section, QStringLiteral("Frame rate"), {}, m_fps);
    return section;
}

QWidget *SettingsView::buildStorage()
{
    auto *section = new SettingsSection(QStringLiteral("Storage"));
    m_sections.insert(section->title(), section);
    // Bar and text share one container because a row takes a single control. The text starts from
    // the empty usage, and refreshStorage replaces it once a measurement has arrived.
    auto *figure = new QWidget;
    auto *figureLayout = new QVBoxLayout(figure);
    figureLayout->setContentsMargins(0, 0, 0, 0);
    figureLayout->setSpacing(6);
    m_usageBar = new UsageBar(figure);
    m_usageLabel = settingsLabel(usageText(m_usage), 11.5, QFont::Normal, SettingsLook::quietText, figure);
    figureLayout->addWidget(m_usageBar, 0, Qt::AlignRight);
    figureLayout->addWidget(m_usageLabel, 0, Qt::AlignRight);
    addRow(section, QStringLiteral("Space used"), {}, figure);

    StyledButton *cancel = makeButton(QStringLiteral("Cancel"), {}, false, 28, 12);
    StyledButton *move = makeButton(QStringLiteral("Move to Trash"), {}, true, 28, 12);
    connect(cancel, &QAbstractButton::clicked, this, [this] { m_app.libraryUI().setConfirmRemoveUnused(false); });
    connect(move, &QAbstractButton::clicked, this, &SettingsView::removeUnusedClips);
    // The card is made once and stays in the section; refreshStorage shows or hides it by the flag
    // in LibraryUIState. Its two buttons and "Remove unused clips" only meet through that flag.
    m_confirm = new InfoCard(InfoCard::Kind::warn, QStringLiteral("trash"), QStringLiteral("Move unused clips to the Trash?"),
        QStringLiteral("These clips aren’t on any project’s timeline. They go to the Trash, so you can put them back "
                       "from there."),
        hbox({ cancel, move }, 8, true));
    // Added with space above it, so the 12 vanish along with the card while it is hidden.
    section->add(m_confirm, 12);

    StyledButton *reveal = makeButton(QStringLiteral("Show in file manager"), QStringLiteral("folder"), false, 32, 12.5);
    connect(reveal, &QAbstractButton::clicked, this, [] {
        // Asked for at each click, so a library folder changed since the page was built is the one
        // that opens. A folder that does not exist yet is left alone.
        const QString folder = ProjectLibrary::listingDirectory();
        if (QFileInfo(folder).isDir())
            DesktopServices::current().openUrl(QUrl::fromLocalFile(folder));
    });
    m_removeUnused = makeButton(QStringLiteral("Remove unused clips"), QStringLiteral("trash"), false, 32, 12.5);
    // Deletes nothing by itself: it raises the confirmation card, and only "Move to Trash" there
    // starts the removal.
    connect(m_removeUnused, &QAbstractButton::clicked, this, [this] { m_app.libraryUI().setConfirmRemoveUnused(true); });
    section->add(hbox({ reveal, m_removeUnused }, 8, true), 12);
    return section;
}

QWidget *SettingsView::buildShortcuts()
{
    auto *section = new SettingsSection(QStringLiteral("Shortcuts"));
    m_sections.insert(section->title(), section);
    // These strings are only for display, and nothing is registered here. A change to a real
    // shortcut has to be repeated in this table by hand.
    const std::pair<QString, QString> shortcuts[] = {
        { QStringLiteral("Start / stop recording"), QStringLiteral("⌃⌥⌘R") },
        { QStringLiteral("Pause / resume"), QStringLiteral("⌃⌥⌘P") },
        { QStringLiteral("Show / hide speaker notes"), QStringLiteral("⌃⌥⌘N") },
        { QStringLiteral("Restart recording"), QStringLiteral("⌃⌥⌘⌫") },
    };
    for (const auto &[title, keys] : shortcuts) {
        auto *caps = new QWidget;
        auto *layout = new QHBoxLayout(caps);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(3);
        for (const QString &key : KeyNames::caps(keys))
            layout->addWidget(new ui::KeyChip(key, caps));
        addRow(section, title, {}, caps);
    }
    QLabel *note = settingsLabel(QStringLiteral("These work from any app, even when Wendlow is in the background."), 11.5,
        QFont::Normal, SettingsLook::subtitleText);
    StyledButton *all = makeButton(QStringLiteral("All shortcuts"), QStringLiteral("keyboard"), false, 32, 12.5);
    connect(all, &QAbstractButton::clicked, this, [this] { m_app.setShowShortcuts(true); });
    auto *footer = new QWidget;
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->addWidget(note);
    footerLayout->addStretch(1);
    footerLayout->addWidget(all);
    section->add(footer, 12);
    return section;
}

// May be called again and again: it does nothing once the section exists or while there is no
// updater. build calls it before Privacy is added, and showEvent calls it for an updater that came
// later.
void SettingsView::ensureUpdates()
{
    if (m_sections.contains(QStringLiteral("Updates")) || !m_app.updater())
        return;
    // After the Shortcuts section, before Privacy.
    const int at = m_column->indexOf(m_sections.value(QStringLiteral("Shortcuts"))) + 1;
    // The place is looked up rather than fixed because the error card shifts it: Shortcuts is at
    // index 4 and Updates goes to 5, but with the card at index 0 they become 5 and 6.
    m_column->insertWidget(at, buildUpdates());
}

// Uses the updater without a check, so it may be called only when there is one; ensureUpdates sees
// to that.
QWidget *SettingsView::buildUpdates()
{
    Updater *updater = m_app.updater();
    auto *section = new SettingsSection(QStringLiteral("Updates"));
    m_sections.insert(section->title(), section);
    m_autoUpdates = new SettingSwitch;
    m_autoUpdates->setChecked(updater->controller().automaticallyChecksForUpdates());
    connect(m_autoUpdates, &QAbstractButton::clicked, this,
        [updater](bool on) { updater->controller().setAutomaticallyChecksForUpdates(on); });
    // Copies the controller's value back, so the switch also follows a change made elsewhere.
    connect(&updater->controller(), &UpdateController::automaticallyChecksForUpdatesChanged, this,
        [this, updater] { m_autoUpdates->setChecked(updater->controller().automaticallyChecksForUpdates()); });
    addRow(section, QStringLiteral("Check for updates automatically"),
        QStringLiteral("Looks once a day. You choose when to install."), m_autoUpdates);

    m_versionLine = settingsLabel(versionLine(updater->upToDate(), BundleConfig::info()), 12, QFont::Normal,
        SettingsLook::quietText);
    // The version text depends on the updater's state, so it is composed again in full on each
    // change.
    connect(updater, &Updater::upToDateChanged, this,
        [this, updater] { m_versionLine->setText(versionLine(updater->upToDate(), BundleConfig::info())); });
    StyledButton *check = makeButton(QStringLiteral("Check now"), {}, false, 32, 12.5);
    connect(check, &QAbstractButton::clicked, this, [updater] { updater->controller().checkForUpdates(); });
    auto *line = new QWidget;
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(m_versionLine);
    layout->addStretch(1);
    layout->addWidget(check);
    section->add(line);
    return section;
}

QWidget *SettingsView::buildPrivacy()
{
    auto *section = new SettingsSection(QStringLiteral("Privacy"));
    m_sections.insert(section->title(), section);
    m_crashReports = new SettingSwitch;
    m_crashReports->setChecked(m_app.crashAutoSend());
    // This setting belongs to AppState, not AppSettings, so it has its own connection in the
    // constructor instead of a place in a refresh method.
    connect(m_crashReports, &QAbstractButton::clicked, this, [this](bool on) { m_app.setCrashAutoSend(on); });
    // The last argument lets this long subtitle wrap; the other rows of the page keep theirs on
    // one line.
    addRow(section, QStringLiteral("Send crash reports"),
        QStringLiteral("Only the technical details of a crash. Never your recordings, screen, voice or notes."),
        m_crashReports, true);
    auto *open = new StyledButton(
        std::make_shared<PlainButtonStyle>(Theme::font(12.5, QFont::DemiBold), SettingsLook::linkText), QStringLiteral("Open"));
    open->setCursor(Qt::PointingHandCursor);
    connect(open, &QAbstractButton::clicked, this, [this] { m_app.libraryUI().setShowPrivacy(true); });
    addRow(section, QStringLiteral("What Wendlow collects"), QStringLiteral("Read the privacy note"), open);
    return section;
}

// Turns a path into a short trail for display. With the home /home/bob, /home/bob/Videos/Clips
// becomes "Videos › Clips", while /srv/clips lies outside it and becomes "srv › clips". The result
// has lost its root and cannot be turned back into a path.
QString SettingsView::folderDisplay(const QString &folder, const QString &home)
{
    // Both paths are cleaned first, so a trailing or doubled slash cannot spoil the prefix
    // comparison.
    QString rest = QDir::cleanPath(folder);
    const QString cleanHome = QDir::cleanPath(home);
    // Only the home folder itself or a path inside it: /home/bobby is not inside /home/bob.
    if (!cleanHome.isEmpty() && cleanHome != QLatin1String("/")
        && (rest == cleanHome || rest.startsWith(cleanHome + QLatin1Char('/'))))
        rest = rest.mid(cleanHome.size());
    return rest.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QStringLiteral(" › "));
}

QString SettingsView::libraryFolderDisplay() const
{
    // The folder the library lists, as the Storage row measures it: a developer override shows itself.
    return folderDisplay(ProjectLibrary::listingDirectory(), QDir::homePath());
}

QString SettingsView::usageText(const StorageUsage &usage)
{
    return ExportJob::sizeText(usage.projectsBytes) + QStringLiteral(" projects · ") + ExportJob::sizeText(usage.unusedBytes)
        + QStringLiteral(" unused clips");
}

// Walks the folder on a pool thread so that a large library does not freeze the page. The folder
// is read here, before the thread starts, so the worker does not depend on a setting that may
// change meanwhile.
void SettingsView::refreshUsage()
{
    // Written and compared only on the main thread, so it needs no lock. If call 1 is still
    // measuring the old folder when call 2 starts, the member is 2 and the result tagged 1 no
    // longer matches.
    const quint64 generation = ++m_usageGeneration;
    const QString folder = ProjectLibrary::listingDirectory();
    QPointer<SettingsView> self(this);
    QThreadPool::globalInstance()->start([self, generation, folder] {
        const StorageUsage usage = ClipLibrary::storageUsage(folder);
        // Posted to the application object, so it runs on the main thread, where widgets may be
        // touched. The view can be destroyed during the walk; the guarded pointer is therefore
        // tested here, just before its use.
        QMetaObject::invokeMethod(qApp, [self, generation, usage] {
            // The newest measurement wins: an older walk that ends later is dropped.
            if (!self || generation != self->m_usageGeneration)
                return;
            self->m_usage = usage;
            self->refreshStorage();
            Q_EMIT self->usageChanged();
        });
    });
}

// Nothing changes when the dialog is cancelled. When the setting refuses the folder, the message
// goes to the error card and the library is not reloaded.
void SettingsView::chooseLibraryFolder()
{
    const std::optional<QString> folder = m_chooseFolder(this, ProjectLibrary::defaultDirectory());
    if (!folder)
        return;
    const std::optional<QString> error = m_settings.setLibraryFolder(*folder);
    // Set on success too: nullopt then removes the message left by an earlier failed attempt.
    m_app.libraryUI().setSettingsError(error);
    if (error)
        return;
    m_app.reloadLibrary();
    // The figures on show belong to the previous folder until this new measurement arrives.
    refreshUsage();
}

// Needs no dialog, but reloads the library and measures again just as a chosen folder does.
void SettingsView::useDefaultLibraryFolder()
{
    m_settings.useDefaultLibraryFolder();
    m_app.reloadLibrary();
    refreshUsage();
}

// Runs after the card's confirmation. Both kinds of failure end as text on the error card, so no
// exception of these types leaves the click handler.
void SettingsView::removeUnusedClips()
{
    // Lowered before the work starts, so the card closes whether the removal succeeds or fails.
    m_app.libraryUI().setConfirmRemoveUnused(false);
    try {
        // The library decides which clips are unused; this view only supplies the way to dispose
        // of a path, through AppState::trash.
        const int removed = ClipLibrary::removeUnusedClips(
            ProjectLibrary::listingDirectory(), [this](const QString &path) { m_app.trash(path); });
        // The wording follows the count: 0 gives "No unused clips", 1 gives "Moved 1 unused clip
        // to the Trash" and 3 gives "Moved 3 unused clips to the Trash".
        m_app.toast(removed == 0 ? QStringLiteral("No unused clips")
                                 : QStringLiteral("Moved %1 unused clip%2 to the Trash")
                                       .arg(removed)
                                       .arg(removed == 1 ? QString() : QStringLiteral("s")));
    } catch (const Error &error) {
        m_app.libraryUI().setSettingsError(removeFailedPrefix + error.message());
    } catch (const std::exception &error) {
        m_app.libraryUI().setSettingsError(removeFailedPrefix + QString::fromUtf8(error.what()));
    }
    // Projects before a failure did change (each is saved as its clips go): show what is there now.
    m_app.reloadLibrary();
    // Runs after success and failure alike; the new figures also decide whether the button stays
    // enabled.
    refreshUsage();
}

// Catches up with what may have changed while the page was hidden: an updater may exist by now,
// and the files on disk may take more or less space.
void SettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ensureUpdates();
    refreshUsage();
    const QString selected = m_app.libraryUI().settingsSection();
    if (selected != sections.first()) {
        QPointer<SettingsView> self(this);
        // Waits for the next turn of the event loop, when the shown page has had its layout;
        // before that the scroll bar's range may still be too small and the clamp would stop
        // short.
        QTimer::singleShot(0, this, [self, selected] {
            if (self)
                self->scrollToSection(selected, false);
        });
    }
}

// Brings a section's title to the top of the view, or as near as the end of the page allows. Only
// the position changes here; the selection is set by whoever calls.
void SettingsView::scrollToSection(const QString &title, bool animated)
{
    QWidget *target = m_sections.value(title);
    if (!target)
        return; // "Updates" without an updater: only the list selection changes
    // Applies a pending layout now, so that a section or card added a moment ago is counted in the
    // position read next.
    m_content->layout()->activate();
    // Measured inside the scrolled widget, not the viewport, so the result does not depend on how
    // far the page is scrolled already.
    const int top = target->mapTo(m_scroll->widget(), QPoint(0, 0)).y();
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // The last sections may not reach the top: with a range of 0 to 900, a section at 1300 scrolls
    // to 900 and appears lower in the view.
    const int to = std::clamp(top, bar->minimum(), bar->maximum());
    // Has to come before the direct jump too, or a running animation would overwrite the new value
    // on its next step.
    m_scrollAnimation->stop();
    // On a hidden page nobody would see the movement, so it takes the final position directly.
    if (!animated || !isVisible()) {
        bar->setValue(to);
        return;
    }
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(to);
    m_scrollAnimation->start();
}

// Shows one card for two sources of errors. An error from LibraryUIState comes first; the launch
// at login error shows only when there is no other.
void SettingsView::refreshError()
{
    const std::optional<QString> message = m_app.libraryUI().settingsError()
        ? m_app.libraryUI().settingsError()
        : m_settings.launchAtLoginError();
    // Keeps the card when nothing changed. The text alone is not enough, because an empty message
    // and no message compare equal; whether a card exists tells those two apart.
    if (message.value_or(QString()) == m_errorShown && (bool(message) == bool(m_errorCard)))
        return;
    if (m_errorCard) {
        m_errorCard->hide();
        m_errorCard->deleteLater(); // its own Dismiss may be the caller
        // Cleared at once, since the old card lives on until the event loop deletes it and must
        // not be taken for the current one.
        m_errorCard = nullptr;
    }
    m_errorShown = message.value_or(QString());
    if (!message)
        return;
    StyledButton *dismiss = makeButton(QStringLiteral("Dismiss"), {}, true, 28, 12);
    // Clears both sources; if only the visible error were cleared, a waiting launch at login error
    // would take its place right after Dismiss.
    connect(dismiss, &QAbstractButton::clicked, this, [this] {
        m_app.libraryUI().setSettingsError(std::nullopt);
        m_settings.dismissLaunchAtLoginError();
    });
    m_errorCard = new InfoCard(InfoCard::Kind::error, QStringLiteral("exclamationmark.octagon"),
        QStringLiteral("That didn’t work"), *message, hbox({ dismiss }, 6, true), m_content);
    // Index 0 puts the card above the first section. Code that needs a section's index therefore
    // has to look it up.
    m_column->insertWidget(0, m_errorCard);
}

// Copies all values of the General section at once, whichever signal called it. Repeating it does
// no harm, so each of the signals can share it.
void SettingsView::refreshGeneral()
{
    m_afterRecording->setSelection(int(m_settings.afterRecording()));
    m_launchAtLogin->setChecked(m_settings.launchAtLogin());
    m_menuBarTimer->setChecked(m_settings.showMenuBarTimer());
    const PermissionCenter::StatusMap status = m_app.permissions().status();
    // Same order as the loop in buildGeneral; the index links a kind to its row.
    const PermissionKind kinds[] = { PermissionKind::screen, PermissionKind::camera, PermissionKind::microphone,
        PermissionKind::input };
    for (int i = 0; i < m_permissionRows.size(); ++i) {
        const auto &[row, controls] = m_permissionRows[i];
        // A permission missing from the map counts as not determined, so its row offers "Allow".
        const bool granted = status.value(kinds[i], PermissionStatus::notDetermined) == PermissionStatus::granted;
        const bool notFound = m_app.permissions().notFound(kinds[i]);
        // A granted permission needs no explanation, and the empty text hides the subtitle.
        // Otherwise the note that the device was not found wins over the general reason.
        row->setSubtitle(granted ? QString()
                : notFound       ? notFoundText(kinds[i])
                                 : QStringLiteral("Wendlow needs this to record"));
        // The pair holds "Allow" first and "Allowed" second. setControl returns early if the right
        // one is already in place.
        row->setControl(granted ? controls.second : controls.first);
    }
    DesignNotesStore &notes = m_app.designNotes();
    m_designNotes->setLabel(ButtonLabel { notes.active() ? QStringLiteral("Turn off") : QStringLiteral("Turn on"), {}, 6 });
    // Finds the row by its title and uses it without a check, so this string has to stay the same
    // as the one in buildGeneral.
    m_rows.value(QStringLiteral("Design notes"))
        ->setSubtitle(KeyNames::inText(QStringLiteral("Press ⌥⌘D, click any part of the window and leave a note. %1 open."))
                          .arg(notes.openNotes().size()));
}

// Serves two sections with one method, as their settings share one connection loop in the
// constructor. The folder text is taken from the library's listing folder, not straight from the
// setting.
void SettingsView::refreshRecordingAndExport()
{
    m_folderButton->setText(libraryFolderDisplay());
    m_folderButton->updateGeometry();
    m_hideIcons->setChecked(m_settings.hideDesktopIcons());
    m_highlightClicks->setChecked(m_settings.highlightClicks());
    m_format->setSelection(int(m_settings.exportFormat()));
    m_size->setSelection(int(m_settings.exportSize()));
    m_fps->setSelection(m_settings.exportFPS());
}

// Called both for new figures and for a change of the confirmation flag, so it applies the two
// together from stored state and measures nothing itself.
void SettingsView::refreshStorage()
{
    m_usageBar->setUsage(m_usage);
    m_usageLabel->setText(usageText(m_usage));
    // Usage starts out empty, so the button stays disabled until a measurement has found unused
    // clips.
    m_removeUnused->setEnabled(m_usage.unusedBytes > 0);
    m_confirm->setVisible(m_app.libraryUI().confirmRemoveUnused());
}

} // namespace corvelle
