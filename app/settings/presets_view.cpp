/*
 * Builds the settings page that lists look presets as rows and lets the user create, apply,
 * rename, duplicate, delete and default them. Actions don't touch the row widgets: they change the
 * preset store, the app's preset list, the shared UI state or the settings, and the signals
 * connected in the PresetsView constructor then run the refresh methods that bring the widgets in
 * line. A preset's name is the key that ties together its row, the open menu, the running rename
 * and the default, so names have to stay unique and a rename or deletion must carry the default
 * along. After a store change, reloadPresets has to run before anything looks the new name up.
 */
#include "app/settings/presets_view.h"

#include "app/document/project_document.h"
#include "app/settings/settings_kit.h"
#include "app/state/app_settings.h"
#include "app/state/app_state.h"
#include "app/state/library_ui_state.h"
#include "app/ui/info_card.h"
#include "app/ui/lib_button_style.h"
#include "app/ui/note_target.h"
#include "app/ui/popup_surface.h"
#include "app/ui/preset_swatch.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/shared_styles.h"
#include "app/ui/styled_button.h"
#include "app/ui/theme.h"
#include "app/ui/wrapped_text.h"
#include "core/model/errors.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace corvelle {

namespace {

const QColor secondaryText(0xA0, 0xA0, 0xAD);

// The button comes back without a parent, so the caller has to parent it or add it to a widget's
// layout. An empty symbol gives a label with no icon.
StyledButton *libButton(const QString &title, const QString &symbol, bool primary, double height, double fontSize)
{
    ButtonLabel label { title, symbol.isEmpty() ? LabelIcon() : LabelIcon::symbol(symbol, fontSize), 6 };
    auto *button = new StyledButton(std::make_shared<LibButtonStyle>(primary, false, height, fontSize), label);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// An Error of the app's own carries its text as a QString, which is used as it is; the what() of
// other exceptions is read as UTF-8.
QString describe(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Error *>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

// The "Default" badge: 10-pt semibold #A895FF, padded 6, 18 high, on #2A2440 (radius 4).
class DefaultBadge : public QWidget {
public:
    explicit DefaultBadge(QWidget *parent)
        : QWidget(parent)
    {
        const QFontMetricsF metrics(font());
        // The 12 is 6 of padding on each side. The sum is rounded up so that the text is never
        // cut: an advance of 37.3 gives 49.3, hence a width of 50.
        setFixedSize(int(std::ceil(metrics.horizontalAdvance(QStringLiteral("Default")) + 12)), 18);
    }
    // Hides QWidget::font(), so the constructor's measuring and paintEvent's drawing use the same
    // font whatever the widget inherits.
    static QFont font() { return Theme::font(10, QFont::DemiBold); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        RoundedShape::fill(painter, rect(), 4, QColor(0x2A, 0x24, 0x40));
        painter.setFont(font());
        painter.setPen(QColor(0xA8, 0x95, 0xFF));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Default"));
    }
};

// The "More" square: the ellipsis (12 bold, #C9C9D1) on #22222A (radius 7), 28 × 28.
class MoreButton : public QAbstractButton {
public:
    explicit MoreButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFixedSize(28, 28);
        setToolTip(QStringLiteral("More"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        RoundedShape::fill(painter, rect(), 7, QColor(0x22, 0x22, 0x2A));
        // The icon's box is centred: (28 - 12) / 2 = 8 from the left and from the top.
        LabelIcon::symbol(QStringLiteral("ellipsis"), 12).paint(painter, QRectF(8, 8, 12, 12), QColor(0xC9, 0xC9, 0xD1));
    }
};

// The rename field: 13 semibold, padded 6, 180 × 24 on #1C1C22 with a 1.5-pt accent border (radius 5).
// In a narrow window it gives up width rather than push the row past the window's edge.
class RenameField : public QLineEdit {
public:
    // Hides QWidget::width(): inside this class `width` is the preferred 180, not the current
    // width. Painting therefore goes by rect(), which follows the real size when the field is
    // squeezed.
    static constexpr int width = 180;

    explicit RenameField(QWidget *parent)
        : QLineEdit(parent)
    {
        setFixedHeight(24);
        // Together with the maximum and the Preferred policy, this lets the layout shrink the
        // field from 180 down to 60, but never stretch it.
        setMinimumWidth(60);
        setMaximumWidth(width);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setFrame(false);
        setFont(Theme::font(13, QFont::DemiBold));
        setTextMargins(6, 0, 6, 0);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Text, SettingsLook::titleText);
        // The line edit paints its own background after the rounded box is drawn; a transparent
        // base keeps it from covering that box.
        palette.setColor(QPalette::Base, Qt::transparent);
        setPalette(palette);
        setAttribute(Qt::WA_MacShowFocusRect, false);
    }

    QSize sizeHint() const override { return { width, 24 }; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The inner scope ends this painter before the base class opens its own on the same
            // widget; two painters can't be active on one widget at a time.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            RoundedShape::fill(painter, rect(), 5, QColor(0x1C, 0x1C, 0x22));
            RoundedShape::border(painter, rect(), 5, Theme::accent(), 1.5);
        }
        QLineEdit::paintEvent(event);
    }
};

} // namespace

// Creates every widget a row can need, once, and leaves it to setPreset to fill them and choose
// which are visible. The row holds no preset logic: its buttons and field pass the name or the
// typed text to the view.
PresetRow::PresetRow(PresetsView &view, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
    , m_swatch(new PresetSwatch(LookPreset(), this))
    , m_name(settingsLabel({}, 13, QFont::DemiBold, SettingsLook::titleText, this))
    , m_field(new RenameField(this))
    , m_default(new DefaultBadge(this))
    , m_builtIn(new Badge(QStringLiteral("Built-in"), this))
    , m_summary(new WrappedText({}, Theme::font(11.5), SettingsLook::quietText, 2, 0, this))
    , m_apply(libButton(QStringLiteral("Apply"), {}, false, 28, 12))
    , m_more(new MoreButton(this))
{
    m_swatch->setFixedSize(120, 68); // 16:9 at 120 wide
    m_field->hide();
    // Lets the row's eventFilter see the field's key presses before the field does, which is how
    // Escape reaches cancelRename.
    m_field->installEventFilter(this);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(12);
    layout->addWidget(m_swatch, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(m_name);
    line->addWidget(m_field);
    line->addWidget(m_default);
    line->addWidget(m_builtIn);
    // Takes the spare width, so the name and badges stay together at the left.
    line->addStretch(1);
    column->addLayout(line);
    column->addWidget(m_summary);
    layout->addLayout(column, 1);
    m_apply->setParent(this);
    layout->addWidget(m_apply, 0, Qt::AlignVCenter);
    layout->addWidget(m_more, 0, Qt::AlignVCenter);

    // The name is read at the click, not captured here, so a row that has been given another
    // preset state acts on the latest one.
    connect(m_apply, &QAbstractButton::clicked, this, [this] { m_view.apply(m_preset.name); });
    connect(static_cast<QAbstractButton *>(m_more), &QAbstractButton::clicked, this,
        [this] { m_view.toggleMenu(m_preset.name); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { m_view.commitRename(m_field->text()); });
}

// Called on every refresh, also while the user is typing in the field, so it must be repeatable
// without disturbing an edit in progress.
void PresetRow::setPreset(const LookPreset &preset, bool isDefault, bool canApply, bool renaming)
{
    m_preset = preset;
    m_swatch->setPreset(preset);
    m_summary->setText(presetSummary(preset));
    m_default->setVisible(isDefault);
    m_builtIn->setVisible(preset.builtIn);
    // Comes after the badges' visibility is set, because the visible badges decide how much room
    // the name has.
    elideName();
    m_apply->setVisible(canApply);
    // True only on the step from not renaming to renaming. If the default changes while the user
    // has typed half a name, m_renaming is already true, so the refresh leaves the typed text,
    // selection and focus alone.
    const bool opening = renaming && !m_renaming;
    m_renaming = renaming;
    m_name->setVisible(!renaming);
    m_field->setVisible(renaming);
    if (opening) {
        // The field opens filled with the current name, and takes the focus on the next turn.
        m_field->setText(preset.name);
        m_field->selectAll();
        // Before the timer fires the rename may have ended or the field been destroyed, so the
        // callback holds a guarded pointer and focuses only a field that still shows.
        QPointer<QLineEdit> field(m_field);
        QTimer::singleShot(0, this, [field] {
            if (field && field->isVisible())
                field->setFocus(Qt::OtherFocusReason);
        });
    }
}

// The name is cut again from the full name in m_preset, not from the label's shortened text, so
// letters come back when the row grows.
void PresetRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    elideName();
}

void PresetRow::elideName()
{
    // The column beside the swatch is as wide as the summary under the name.
    int room = m_summary->width();
    for (QWidget *badge : { m_default, m_builtIn }) {
        // isHidden() rather than !isVisible(): a badge meant to show counts as not hidden even
        // while the row or the page itself isn't on screen yet, so the room comes out right before
        // the first show.
        if (!badge->isHidden())
            room -= badge->sizeHint().width() + 8;
    }
    // In a narrow window the badges can use up more than the summary's width, so a negative room
    // is raised to 0.
    m_name->setText(m_name->fontMetrics().elidedText(m_preset.name, Qt::ElideRight, std::max(room, 0)));
}

bool PresetRow::eventFilter(QObject *watched, QEvent *event)
{
    // Escape cancels the rename without saving; QLineEdit lets it pass on.
    if (watched == m_field && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        m_view.cancelRename();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PresetRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    RoundedShape::fill(painter, rect(), 10, QColor(0x1B, 0x1B, 0x21));
    RoundedShape::border(painter, rect(), 10, QColor(0x26, 0x26, 0x2E), 1);
}

// Lays out the fixed parts, connects the state signals to the refresh methods, then calls the
// refreshes once by hand, since the state may already hold presets, an error or an open menu that
// no signal will announce again.
PresetsView::PresetsView(AppState &app, AppSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_settings(settings)
{
    ShellNav::setNoteTarget(this, QStringLiteral("presets"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->setSpacing(0);
    auto *content = new QWidget(this);
    content->setMaximumWidth(contentMaxWidth);
    outer->addWidget(content, 1); // up to its maximum width, then the stretch takes the rest
    outer->addStretch(0);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->addWidget(settingsLabel(QStringLiteral("Presets"), 18, QFont::Bold, SettingsLook::titleText, content));
    header->addStretch(1);
    StyledButton *create = libButton(QStringLiteral("New preset"), QStringLiteral("plus"), true, 32, 12.5);
    create->setParent(content);
    connect(create, &QAbstractButton::clicked, this, &PresetsView::newPreset);
    header->addWidget(create);
    m_column->addLayout(header);

    QLabel *explanation = settingsLabel(QStringLiteral("A preset saves the Layout tab: background, frame, bubble and "
                                                       "aspect. Apply one from the Layout tab; set a default for new "
                                                       "projects here."),
        12.5, QFont::Normal, secondaryText, content);
    explanation->setWordWrap(true);
    m_column->addWidget(explanation);

    m_scroll = new QScrollArea(content);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(10);
    // Stays the last item: refreshRows inserts rows by index ahead of it, so a short list sits at
    // the top instead of spreading over the height.
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_list);
    // The list's and the viewport's resizes are what can push the row being renamed out of view;
    // eventFilter listens to both.
    m_list->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);
    m_column->addWidget(m_scroll, 1);
    // The open menu follows its row as the list scrolls.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &PresetsView::placeMenu);

    m_footer = settingsLabel(QStringLiteral("The ⋯ menu changes the default, names or removes a preset. Deleting a preset "
                                            "doesn’t change projects that already used it."),
        12, QFont::Normal, secondaryText, content);
    m_footer->setWordWrap(true);
    m_column->addWidget(m_footer);

    LibraryUIState &ui = app.libraryUI();
    connect(&ui, &LibraryUIState::settingsErrorChanged, this, &PresetsView::refreshError);
    connect(&ui, &LibraryUIState::presetMenuChanged, this, &PresetsView::refreshMenu);
    connect(&ui, &LibraryUIState::presetRenamingChanged, this, &PresetsView::refreshRows);
    connect(&app, &AppState::presetsChanged, this, &PresetsView::refreshRows);
    // Opening or closing a document affects two things: the rows' Apply buttons, shown only with a
    // document, and the footer, shown only without one.
    connect(&app, &AppState::documentChanged, this, [this] {
        refreshRows();
        refreshFooter();
    });
    connect(&settings, &AppSettings::defaultPresetNameChanged, this, &PresetsView::refreshRows);
    refreshError();
    refreshRows();
    refreshFooter();
}

PresetsView::~PresetsView() = default;

// Returns the base itself if free, else the base with the first free number from 2 up. With "New
// preset" and "New preset 2" taken, the result is "New preset 3". The list is finite, so the loop
// ends.
QString PresetsView::uniqueName(const QString &base, const QList<LookPreset> &presets)
{
    const auto taken = [&presets](const QString &name) {
        return std::any_of(presets.cbegin(), presets.cend(), [&name](const LookPreset &p) { return p.name == name; });
    };
    if (!taken(base))
        return base;
    for (int n = 2;; ++n) {
        const QString candidate = base + QLatin1Char(' ') + QString::number(n);
        if (!taken(candidate))
            return candidate;
    }
}

// Returns a copy, so the result stays valid when a reload replaces the app's list. Empty if no
// preset has exactly this name.
std::optional<LookPreset> PresetsView::preset(const QString &name) const
{
    for (const LookPreset &p : m_app.presets()) {
        if (p.name == name)
            return p;
    }
    return std::nullopt;
}

QStringList PresetsView::rowNames() const
{
    QStringList names;
    for (const LookPreset &p : m_app.presets())
        names.append(p.name);
    return names;
}

QWidget *PresetsView::footer() const
{
    return m_footer;
}

// Null when no rename is running, and also when the name being renamed has no row.
QLineEdit *PresetsView::renameField() const
{
    const std::optional<QString> renaming = m_app.libraryUI().presetRenaming();
    PresetRow *row = renaming ? m_rows.value(*renaming) : nullptr;
    return row ? row->renameField() : nullptr;
}

// Reads the whole list from the store again; the rows follow through presetsChanged rather than
// from here.
void PresetsView::reloadPresets()
{
    m_app.setPresets(PresetStore::load());
}

// Saves a preset under a free name, taken from the open project if there is one, and opens its
// name for editing. If saving fails, only the error is set: no reload and no rename.
void PresetsView::newPreset()
{
    const QString name = uniqueName(QStringLiteral("New preset"), m_app.presets());
    LookPreset preset;
    if (ProjectDocument *document = m_app.document()) {
        preset = LookPreset(name, document->project());
    } else {
        // The model's defaults: the default look, bubble and cursor.
        preset = LookPreset(name, Look(), CameraStyle(), CursorStyle(), false);
    }
    try {
        PresetStore::save(preset);
    } catch (const std::exception &error) {
        m_app.libraryUI().setSettingsError(QStringLiteral("Couldn't save the preset. ") + describe(error));
        return;
    }
    reloadPresets();
    // Set after the reload, so that the refresh finds a row of this name whose field it can open
    // and scroll to.
    m_app.libraryUI().setPresetRenaming(name);
}

// Does nothing if the preset has gone or no document is open. The change goes through the
// document's mutate, not straight into the project.
void PresetsView::apply(const QString &name)
{
    const std::optional<LookPreset> chosen = preset(name);
    ProjectDocument *document = m_app.document();
    if (!chosen || !document)
        return;
    document->mutate(std::nullopt, [&chosen](Project &project) { chosen->apply(project); });
    m_app.toast(QStringLiteral("Applied ") + name);
}

// The settings hold at most one default, by name, so making a preset the default replaces the
// previous one and choosing the current one again clears it.
void PresetsView::toggleDefault(const QString &name)
{
    m_app.libraryUI().setPresetMenu(std::nullopt);
    if (m_settings.defaultPresetName() == name)
        m_settings.setDefaultPresetName(std::nullopt);
    else
        m_settings.setDefaultPresetName(name);
}

void PresetsView::startRenaming(const QString &name)
{
    m_app.libraryUI().setPresetMenu(std::nullopt);
    m_app.libraryUI().setPresetRenaming(name);
}

// Each way out ends the rename, also the failures, so the field never stays open behind an error
// card. An empty or unchanged name is a silent cancel: " Demo " typed for "Demo" trims to the same
// name and saves nothing.
void PresetsView::commitRename(const QString &text)
{
    LibraryUIState &ui = m_app.libraryUI();
    const std::optional<QString> renaming = ui.presetRenaming();
    const std::optional<LookPreset> old = renaming ? preset(*renaming) : std::nullopt;
    const QString name = text.trimmed();
    if (!old || name.isEmpty() || name == old->name) {
        ui.setPresetRenaming(std::nullopt);
        return;
    }
    // Checked after the unchanged-name case, since the preset's own name would otherwise be found
    // here and reported as taken.
    if (preset(name)) {
        ui.setSettingsError(QStringLiteral("There’s already a preset called “%1”. Pick another name.").arg(name));
        ui.setPresetRenaming(std::nullopt);
        return;
    }
    // Only the name changes; the id and source file are carried over, unlike in duplicate, which
    // makes a preset of its own.
    LookPreset renamed = *old;
    renamed.name = name;
    try {
        PresetStore::save(renamed);
    } catch (const std::exception &error) {
        ui.setSettingsError(QStringLiteral("Couldn't rename “%1”. ").arg(old->name) + describe(error));
        ui.setPresetRenaming(std::nullopt);
        return;
    }
    // The default is stored by name, so it has to move to the new one, or the renamed preset would
    // lose its badge. This waits until the save has succeeded; a failed rename leaves the default
    // as it was.
    if (m_settings.defaultPresetName() == old->name)
        m_settings.setDefaultPresetName(name);
    reloadPresets();
    ui.setPresetRenaming(std::nullopt);
}

void PresetsView::cancelRename()
{
    m_app.libraryUI().setPresetRenaming(std::nullopt);
}

// Copies "Demo" to "Demo copy", and a second time to "Demo copy 2". The copy gets a new id, no
// source file and no built-in mark, so a duplicated built-in can be renamed and deleted where the
// original can't.
void PresetsView::duplicate(const QString &name)
{
    m_app.libraryUI().setPresetMenu(std::nullopt);
    const std::optional<LookPreset> source = preset(name);
    if (!source)
        return;
    LookPreset copy = *source;
    copy.id = QUuid::createUuid();
    copy.name = uniqueName(source->name + QStringLiteral(" copy"), m_app.presets());
    copy.builtIn = false;
    copy.sourceFile.clear();
    try {
        PresetStore::save(copy);
    } catch (const std::exception &error) {
        m_app.libraryUI().setSettingsError(QStringLiteral("Couldn't duplicate “%1”. ").arg(name) + describe(error));
        reloadPresets();
        return;
    }
    reloadPresets();
    // The copy is listed after every built-in, often below the list's end.
    revealRow(copy.name);
}

void PresetsView::remove(const QString &name)
{
    m_app.libraryUI().setPresetMenu(std::nullopt);
    if (const std::optional<LookPreset> gone = preset(name))
        PresetStore::remove(*gone);
    // Left in place, the name would mark any later preset that happens to take it as the default.
    if (m_settings.defaultPresetName() == name)
        m_settings.setDefaultPresetName(std::nullopt);
    reloadPresets();
}

// The UI state holds a single open name, so opening one row's menu closes another's, and a second
// click on the same button closes its own.
void PresetsView::toggleMenu(const QString &name)
{
    LibraryUIState &ui = m_app.libraryUI();
    ui.setPresetMenu(ui.presetMenu() == name ? std::nullopt : std::optional<QString>(name));
}

// Matches the rows to the app's list by name. Rows whose name is still there are reused, which
// keeps an open rename field and its text; new names get new rows. After a rename the new name
// finds no old row, so a fresh one is made and the old one is dropped.
void PresetsView::refreshRows()
{
    const QList<LookPreset> &presets = m_app.presets();
    const std::optional<QString> renaming = m_app.libraryUI().presetRenaming();
    const bool canApply = m_app.document() != nullptr;
    QHash<QString, PresetRow *> kept;
    int index = 0;
    for (const LookPreset &p : presets) {
        // Taking each match out of m_rows leaves there just the rows whose presets are gone, which
        // the loop below removes.
        PresetRow *row = m_rows.take(p.name);
        if (!row)
            row = new PresetRow(*this, m_list);
        // Adding a row that is already in the layout moves it, so after the loop the rows stand in
        // list order, ahead of the closing stretch.
        m_listLayout->insertWidget(index++, row);
        row->setPreset(p, m_settings.defaultPresetName() == p.name, canApply, renaming == p.name);
        row->show();
        kept.insert(p.name, row);
    }
    // Rows of presets that are gone: hidden now, deleted later (one may hold the focus or the click).
    for (PresetRow *gone : std::as_const(m_rows)) {
        gone->hide();
        gone->deleteLater();
    }
    m_rows = kept;
    // A row whose field opens (a new preset lands at the end of the list) is brought into view.
    PresetRow *editing = renaming ? m_rows.value(*renaming) : nullptr;
    // Acts only when the edited row changes. Other refreshes during the same rename neither scroll
    // the list again nor install the filter anew.
    if (editing != m_renamingRow) {
        // The old row may have been dropped just above, but deleteLater keeps it alive until
        // control is back in the event loop, so it can still be used here.
        if (m_renamingRow)
            m_renamingRow->removeEventFilter(this);
        m_renamingRow = editing;
        if (editing) {
            editing->installEventFilter(this);
            revealRenamingRow();
        }
    }
    // The open menu hangs from a row and shows its default state, both of which may have changed,
    // so it is rebuilt last, once m_rows is final.
    refreshMenu();
}

// One layout pass can bring several resize and move events; the flag turns them into a single
// queued scroll.
void PresetsView::revealRenamingRow()
{
    // After the pending layout: the list grows and the rows move only when it runs.
    if (m_revealPosted)
        return;
    m_revealPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before scrolling, so a layout change that the scroll itself sets off can
            // post another reveal.
            m_revealPosted = false;
            if (m_renamingRow && m_renamingRow->isVisible())
                m_scroll->ensureWidgetVisible(m_renamingRow, 0, 10);
        },
        Qt::QueuedConnection);
}

// Queued so that the new row has been laid out first. It captures the name and looks the row up
// when it runs, since a refresh in between may have replaced or removed it.
void PresetsView::revealRow(const QString &name)
{
    QMetaObject::invokeMethod(
        this,
        [this, name] {
            PresetRow *row = m_rows.value(name);
            if (row && row->isVisible())
                m_scroll->ensureWidgetVisible(row, 0, 10);
        },
        Qt::QueuedConnection);
}

bool PresetsView::eventFilter(QObject *watched, QEvent *event)
{
    // While a name is edited its row stays in view as the list, the viewport or the row is laid out.
    const QEvent::Type type = event->type();
    // A Move counts only for the row, whose position is relative to the list. Scrolling moves the
    // list inside the viewport; reacting to that would pull the user back to the edited row at
    // every scroll.
    if (m_renamingRow && (type == QEvent::Resize || (type == QEvent::Move && watched == m_renamingRow)))
        revealRenamingRow();
    return QWidget::eventFilter(watched, event);
}

void PresetsView::refreshFooter()
{
    m_footer->setVisible(m_app.document() == nullptr);
}

void PresetsView::refreshError()
{
    const std::optional<QString> message = m_app.libraryUI().settingsError();
    // Both the text and the card's presence are compared, because no message and an empty message
    // both read as an empty string. Without the second test, an empty message would never get its
    // card.
    if (message.value_or(QString()) == m_errorShown && bool(message) == bool(m_errorCard))
        return;
    if (m_errorCard) {
        m_errorCard->hide();
        // The Dismiss button's click may still be running inside this card, so it is hidden now
        // and deleted later.
        m_errorCard->deleteLater();
        m_errorCard = nullptr;
    }
    m_errorShown = message.value_or(QString());
    if (!message)
        return;
    StyledButton *dismiss = libButton(QStringLiteral("Dismiss"), {}, true, 28, 12);
    connect(dismiss, &QAbstractButton::clicked, this, [this] { m_app.libraryUI().setSettingsError(std::nullopt); });
    auto *buttons = new QWidget;
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(dismiss);
    m_errorCard = new InfoCard(InfoCard::Kind::error, QStringLiteral("exclamationmark.octagon"),
        QStringLiteral("That didn’t work"), *message, buttons);
    m_column->insertWidget(2, m_errorCard); // under the header and the explanation
}

// Builds the menu anew each time instead of updating it, so its titles and disabled items always
// match the row's preset. It ends with no menu when none is open or the open name has no row.
void PresetsView::refreshMenu()
{
    const std::optional<QString> open = m_app.libraryUI().presetMenu();
    PresetRow *row = open ? m_rows.value(*open) : nullptr;
    if (m_menu) {
        m_menu->hide();
        // This can run from a click on one of the menu's own items, so the old surface must
        // outlive that click.
        m_menu->deleteLater();
        m_menu = nullptr;
    }
    if (!row)
        return;
    const LookPreset preset = row->preset();
    const QString name = preset.name;
    const bool isDefault = m_settings.defaultPresetName() == name;
    auto *items = new QWidget;
    auto *layout = new QVBoxLayout(items);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto add = [&](const QString &title, const QString &icon, bool danger, bool disabled, auto action) {
        auto *item = new PopupMenuRow(title, icon, danger, false, disabled, items);
        // The name is captured by value: the action may reload the presets and drop the row while
        // it is running.
        connect(item, &QAbstractButton::clicked, this, [this, name, action] { (this->*action)(name); });
        layout->addWidget(item);
    };
    add(isDefault ? QStringLiteral("Remove as default") : QStringLiteral("Make default"), {}, false, false,
        &PresetsView::toggleDefault);
    // Built-in presets can't be renamed or, below, deleted; duplicating one gives a copy that can.
    add(QStringLiteral("Rename"), {}, false, preset.builtIn, &PresetsView::startRenaming);
    add(QStringLiteral("Duplicate"), {}, false, false, &PresetsView::duplicate);
    // A spacer of 4 + 1 + 4 = 9 that keeps Delete apart from the other items. It has no layout, so
    // the divider inside is placed by hand.
    auto *line = new QWidget(items);
    line->setFixedHeight(9);
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(line);
    add(QStringLiteral("Delete"), QStringLiteral("trash"), true, preset.builtIn, &PresetsView::remove);
    // The divider: a 1-pt #3A3A44 line with 4 pt above and below.
    auto *divider = new QWidget(line);
    divider->setGeometry(0, 4, menuWidth - 10, 1);
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, QColor(0x3A, 0x3A, 0x44));
    divider->setPalette(palette);

    // A layer over the rows, so the menu can overlap the rows below its own.
    m_menu = new PopupSurface(menuWidth, 5, 9, items, this);
    m_menu->fit();
    // Dismissing only clears the UI state; presetMenuChanged then brings refreshMenu round to
    // remove the surface, so state and screen can't disagree.
    m_menu->setDismiss([this] { m_app.libraryUI().setPresetMenu(std::nullopt); }, { row->moreButton() });
    placeMenu();
    m_menu->show();
    m_menu->raise();
}

// Also runs on every scroll step, so it must do nothing when no menu is open.
void PresetsView::placeMenu()
{
    const std::optional<QString> open = m_app.libraryUI().presetMenu();
    const PresetRow *row = open ? m_rows.value(*open) : nullptr;
    if (!m_menu || !row)
        return;
    // It hangs from the button's top-right corner, 32 down; near the window's bottom it opens upward.
    const QWidget *more = row->moreButton();
    const QRect button(more->mapTo(this, QPoint(0, 0)), more->size());
    // QRect::right() is one less than the true edge, hence the + 1: a 28-wide button at x = 600
    // has right() 627, and the menu's right edge lands on 628. The 32 is the button's height of 28
    // and a gap of 4.
    m_menu->moveSurfaceInside(QPoint(button.right() + 1 - menuWidth, button.top() + 32), button);
}

void PresetsView::mousePressEvent(QMouseEvent *event)
{
    // A click on empty page space closes the open menu.
    m_app.libraryUI().setPresetMenu(std::nullopt);
    QWidget::mousePressEvent(event);
}

// Resizing the page shifts the button the menu hangs from; refreshMenu rebuilds the menu and
// places it again at the end.
void PresetsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_menu)
        refreshMenu();
}

} // namespace corvelle
