/*
 * Runs the button that swaps a project's recording and the popover with its two choices. A click
 * saves the project, reloads the library and goes through setOpen(), which keeps the popover, its
 * position and the application-wide event filter in step with m_open. While it is open, the filter
 * closes it on Escape or on a press elsewhere. Either choice closes the popover, looks up the
 * library entry of the project's main clip afresh and passes it on together with the project's
 * url. A process-wide flag can also open the popover, once, from a visible button.
 */
#include "app/editor/preview_replace_button.h"

#include "app/document/project_document.h"
#include "app/state/app_state.h"
#include "app/state/library_ui_state.h"
#include "app/ui/lib_button_style.h"
#include "app/ui/note_target.h"
#include "app/ui/shared_styles.h"
#include "app/ui/theme.h"
#include "core/storage/clip_library.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace corvelle {

namespace {

// One value for the whole process; consumeFlag() lowers it, so a single request opens a single
// popover.
bool g_openReplaceOnAppear = false;

constexpr double popoverRadius = 10;
constexpr double popoverPadding = 12;
const QColor popoverFill(27, 27, 34);
const QColor titleColour(244, 244, 246);

QLabel *label(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The object itself counts as within, and so does any descendant; a null object gives false.
bool within(const QWidget *widget, const QObject *object)
{
    for (const QObject *o = object; o; o = o->parent())
        if (o == widget)
            return true;
    return false;
}

} // namespace

// Holds no value, which is in g_openReplaceOnAppear; it gives the static setter an object to emit
// changed() from, made on first use.
ReplaceFlag &ReplaceFlag::instance()
{
    static ReplaceFlag flag;
    return flag;
}

// --- ReplacePopover

ReplacePopover::ReplacePopover(QWidget *parent)
    : Popover(new QWidget, Look { popoverFill, Theme::faint(), popoverRadius }, parent)
{
    QWidget *body = content();
    body->setFixedWidth(int(boxWidth) - 2); // inside the 1-px border
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(int(popoverPadding), int(popoverPadding), int(popoverPadding), int(popoverPadding));
    column->setSpacing(10);
    column->addWidget(label(QStringLiteral("Replace this recording"), Theme::font(12.5, QFont::DemiBold), titleColour, body));
    column->addWidget(label(QStringLiteral("Your edits stay. If the new clip is shorter, blocks past its end are trimmed."),
        Theme::font(11), Theme::textTertiary(), body));
    m_missingText = label(QStringLiteral("Couldn’t find this clip in your library."), Theme::font(11), Theme::danger(), body);
    m_missingText->hide();
    column->addWidget(m_missingText);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addStretch(1);
    m_record = new StyledButton(std::make_shared<LibButtonStyle>(false, false, 28, 12.5), QStringLiteral("Record again"), body);
    m_choose = new StyledButton(std::make_shared<LibButtonStyle>(true, false, 28, 12.5), QStringLiteral("Choose a clip"), body);
    row->addWidget(m_record);
    row->addWidget(m_choose);
    column->addLayout(row);
}

// Both actions need a library entry to work with, so they are disabled together whenever the text
// says there is none.
void ReplacePopover::setMissingEntry(bool missing)
{
    m_missing = missing;
    m_missingText->setVisible(missing);
    m_record->setEnabled(!missing);
    m_choose->setEnabled(!missing);
}

void ReplacePopover::placeUnder(const QRect &anchor)
{
    place(anchor, PopoverSide::below);
}

// --- PreviewReplaceButton

PreviewReplaceButton::PreviewReplaceButton(AppState &app, QWidget *parent)
    : StyledButton(std::make_shared<SecondaryButtonStyle>(true),
          ButtonLabel { QStringLiteral("Replace"), LabelIcon::symbol(QStringLiteral("arrow.triangle.2.circlepath"), 12), 6 },
          parent)
    , m_app(app)
{
    setToolTip(QStringLiteral("Swap this recording for a new take or another clip"));
    ShellNav::setNoteTarget(this, QStringLiteral("preview.replace"));
    connect(this, &QAbstractButton::clicked, this, &PreviewReplaceButton::toggle);
    // A button already on screen follows the harness's flag too (it would never see it otherwise).
    connect(&ReplaceFlag::instance(), &ReplaceFlag::changed, this, [this] {
        if (isVisible())
            consumeFlag();
    });
    // Entries that arrive while the popover is open update its text and buttons at once.
    connect(&app, &AppState::clipEntriesChanged, this, &PreviewReplaceButton::refreshPopover);
    // The popover speaks of the former document's clip, so a change of document closes it.
    connect(&app, &AppState::documentChanged, this, [this] { setOpen(false); });
}

PreviewReplaceButton::~PreviewReplaceButton()
{
    // The popover is a child of the window and not of this button, so it would outlive the button
    // if it were not deleted here.
    if (m_popover)
        delete m_popover.data();
}

bool PreviewReplaceButton::openReplaceOnAppear()
{
    return g_openReplaceOnAppear;
}

void PreviewReplaceButton::setOpenReplaceOnAppear(bool open)
{
    if (g_openReplaceOnAppear == open)
        return;
    // Stored before the signal goes out, because the connected buttons read the flag in their
    // slots.
    g_openReplaceOnAppear = open;
    Q_EMIT ReplaceFlag::instance().changed();
}

void PreviewReplaceButton::consumeFlag()
{
    if (!g_openReplaceOnAppear)
        return;
    // Lowered before anything opens. This emits changed() again, and the nested consumeFlag() it
    // leads to finds the flag down and returns.
    setOpenReplaceOnAppear(false);
    m_app.reloadLibrary();
    setOpen(true);
}

void PreviewReplaceButton::showEvent(QShowEvent *event)
{
    StyledButton::showEvent(event);
    // Queued, so that the window the button shows in has its final geometry first.
    QTimer::singleShot(0, this, [this] {
        // Checked once more, because the button may have been hidden between the show event and
        // this call.
        if (isVisible())
            consumeFlag();
    });
}

void PreviewReplaceButton::hideEvent(QHideEvent *event)
{
    StyledButton::hideEvent(event);
    // The popover hangs on the window, so hiding the button alone would leave it on the screen.
    setOpen(false);
}

// Matches by clip id. The result is empty without a document, without a main clip or when the
// library has no such clip, and the popover shows the same text for all three.
std::optional<ClipEntry> PreviewReplaceButton::libraryEntry() const
{
    const ProjectDocument *document = m_app.document();
    const std::optional<Clip> main = document ? document->project().mainClip() : std::nullopt;
    if (!main)
        return std::nullopt;
    for (const ClipEntry &entry : m_app.clipEntries()) {
        if (entry.clip.id == main->id)
            return entry;
    }
    return std::nullopt;
}

void PreviewReplaceButton::toggle()
{
    // The library reads the project from disk, so the latest edits go there first.
    if (ProjectDocument *document = m_app.document())
        document->saveNow();
    m_app.reloadLibrary();
    // The event filter leaves presses on this button alone, so m_open is still true when the click
    // arrives and the second click closes. Were the press to close the popover, the click would
    // open it again.
    setOpen(!m_open);
}

void PreviewReplaceButton::refreshPopover()
{
    if (!m_popover || !m_open)
        return;
    m_popover->setMissingEntry(!libraryEntry());
    // The anchor is in window coordinates, as the popover's parent is the window. It is placed
    // anew because the missing-clip line may have come or gone and changed its height.
    m_popover->placeUnder(QRect(mapTo(window(), QPoint(0, 0)), size()));
}

void PreviewReplaceButton::setOpen(bool open)
{
    if (open && !window())
        open = false;
    if (m_open == open)
        return;
    // Set before the work below, so a nested call for the same state stops at the check above.
    m_open = open;
    if (open) {
        QWidget *host = window();
        // If the button has moved to another window, the old popover belongs to the wrong one and
        // is built again.
        if (m_popover && m_popover->parentWidget() != host) {
            delete m_popover.data();
            m_popover = nullptr;
        }
        if (!m_popover) {
            m_popover = new ReplacePopover(host);
            connect(m_popover->recordButton(), &QAbstractButton::clicked, this, &PreviewReplaceButton::recordAgain);
            connect(m_popover->chooseButton(), &QAbstractButton::clicked, this, &PreviewReplaceButton::chooseClip);
        }
        m_popover->setMissingEntry(!libraryEntry());
        m_popover->open(QRect(mapTo(host, QPoint(0, 0)), size()), PopoverSide::below);
        // Installed on the application and not on the window, so it sees presses and keys
        // whichever widget they go to; it stays only while the popover is open.
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
        // Closed but kept, so the next opening in the same window uses it again with its
        // connections.
        if (m_popover)
            m_popover->close();
    }
}

bool PreviewReplaceButton::eventFilter(QObject *watched, QEvent *event)
{
    if (m_open && m_popover) {
        // Qt also delivers a press to the native window object, which is no child of the popover;
        // without the widget check, a press inside the popover would close it. The press itself is
        // not swallowed, so the widget outside still gets it.
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
            // A press outside closes it; the button's own press is its toggle.
            if (!within(m_popover, watched) && !within(this, watched))
                setOpen(false);
        } else if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            // Claimed from the editor's Escape shortcut, so the press that follows reaches this filter.
            event->accept();
            return true;
        } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            setOpen(false);
            // Swallowed, so the focused widget does not act on the same Escape.
            return true;
        }
    }
    return StyledButton::eventFilter(watched, event);
}

void PreviewReplaceButton::recordAgain()
{
    setOpen(false);
    // Looked up now and not when the popover opened, since the library may have changed in
    // between; without an entry the call ends with the popover closed.
    const std::optional<ClipEntry> entry = libraryEntry();
    const ProjectDocument *document = m_app.document();
    if (!entry || !document)
        return;
    m_app.recordNewTake(*entry, { document->bundle().url });
}

void PreviewReplaceButton::chooseClip()
{
    setOpen(false);
    const std::optional<ClipEntry> entry = libraryEntry();
    const ProjectDocument *document = m_app.document();
    if (!entry || !document)
        return;
    LibraryUIState::ChooseRequest request;
    // A new id each time, so two requests for the same clip can be told apart.
    request.id = QUuid::createUuid();
    request.clipID = entry->clip.id;
    request.name = entry->name;
    request.projects = { document->bundle().url };
    m_app.libraryUI().setChoosing(request);
}

} // namespace corvelle
