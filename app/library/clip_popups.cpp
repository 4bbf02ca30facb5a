/*
 * Fills two popups for a single clip: one replaces it in the ticked projects, the other adds it to
 * an existing or new project. The unticked projects and the project search text live in the shared
 * library UI state; the widgets write there and redraw from its change signals. Actions take
 * copies of what they need before the popups close, since closing can end the popup whose handler
 * is running. The work itself then goes to the application state, or to the clip chooser by way of
 * a pending request.
 */
#include "app/library/clip_popups.h"

#include "app/library/library_chrome.h"
#include "app/library/library_filters.h"
#include "app/ui/lib_palette.h"
#include "app/ui/lib_search_field.h"
#include "app/ui/popup_surface.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/styled_button.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace corvelle {

// --- rows

ReplaceCheckRow::ReplaceCheckRow(const QString &name, bool ticked, QWidget *parent)
    : QAbstractButton(parent)
    , m_ticked(ticked)
{
    setText(name);
    setFixedHeight(16);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void ReplaceCheckRow::setTicked(bool ticked)
{
    // A click does not flip the row by itself; the popup calls this once the shared state has
    // changed. As it does so for every row, the early return limits repainting to rows that
    // differ.
    if (m_ticked == ticked)
        return;
    m_ticked = ticked;
    update();
}

void ReplaceCheckRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, (height() - 16) / 2.0, 16, 16);
    RoundedShape::fill(painter, box, 4, m_ticked ? Theme::accent() : LibPalette::field());
    RoundedShape::border(painter, box, 4, m_ticked ? Theme::accent() : LibPalette::popupStroke());
    if (m_ticked) {
        const QImage tick = Symbols::image(QStringLiteral("checkmark"), 9, Qt::white, devicePixelRatioF());
        // The symbol may be missing, and then the filled box alone shows the tick. Rounding puts
        // the image on whole pixels: a centre of 8 gives 3.5, drawn at 4.
        if (!tick.isNull())
            painter.drawImage(
                QPointF(std::round(box.center().x() - 4.5), std::round(box.center().y() - 4.5)), tick);
    }
    LibraryChrome::drawLine(
        painter, QRectF(24, 0, width() - 24, height()), text(), Theme::font(12.5), LibPalette::primaryText());
}

AddProjectRow::AddProjectRow(const QString &name, bool added, QWidget *parent)
    : QAbstractButton(parent)
    , m_added(added)
{
    setText(name);
    // A project that already has the clip cannot be clicked. The flag stays fixed for the row's
    // life; the popup makes new rows when its list is rebuilt.
    setEnabled(!added);
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AddProjectRow::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AddProjectRow::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void AddProjectRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.55);
    if (m_hover && isEnabled())
        RoundedShape::fill(painter, rect(), 6, LibPalette::accentWash());
    // The name ends where the label begins. With a width of 226 and a 30-px label, the label spans
    // 187 to 217 and the name gets 181 - 9 = 172 px; without the label it gets 208.
    double right = width() - 9;
    if (m_added) {
        const QFont small = Theme::font(10.5);
        const double w = std::ceil(QFontMetricsF(small).horizontalAdvance(QStringLiteral("Added"))) + 1;
        LibraryChrome::drawLine(painter, QRectF(right - w, 0, w, height()), QStringLiteral("Added"), small,
            LibPalette::textFaint());
        right -= w + 6;
    }
    LibraryChrome::drawLine(painter, QRectF(9, 0, std::max(0.0, right - 9), height()), text(),
        Theme::font(12.5), LibPalette::primaryText());
}

// --- ReplacePopup

ReplacePopup::ReplacePopup(AppState &app, const ClipEntry &entry, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_entry(entry)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_title = new WrappedText(QStringLiteral("Replace “") + entry.name + QStringLiteral("” in"),
        Theme::font(12.5, QFont::DemiBold), LibPalette::primaryText(), 2, 0, this);
    layout->addWidget(m_title);

    auto *checklist = new QVBoxLayout;
    checklist->setSpacing(8);
    LibraryUIState &ui = app.libraryUI();
    // Rows are added in the order of usedIn, and refresh relies on that to pair them by index.
    for (const ProjectRef &ref : entry.usedIn) {
        auto *row = new ReplaceCheckRow(ref.name, !ui.replaceUnchecked().contains(ref.bundle.url), this);
        const QString url = ref.bundle.url;
        // The URL is captured by value because the loop's reference points into the caller's
        // entry, which need not outlive the constructor. The UI state is captured by reference and
        // must outlive the row.
        connect(row, &QAbstractButton::clicked, this, [&ui, url] {
            // The set is changed as a copy and handed back through the setter, so the tick follows
            // from the state's change signal and not from the click.
            QSet<QString> unchecked = ui.replaceUnchecked();
            if (unchecked.contains(url))
                unchecked.remove(url);
            else
                unchecked.insert(url);
            ui.setReplaceUnchecked(unchecked);
        });
        checklist->addWidget(row);
        m_rows.append(row);
    }
    layout->addLayout(checklist);

    layout->addWidget(new WrappedText(
        QStringLiteral("Your edits stay. If the new clip is shorter, blocks past its end are trimmed."),
        Theme::font(11), LibPalette::textFaint(), 0, 2, this));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch(1);
    m_record = LibraryChrome::button(QStringLiteral("Record again"), QString(), false, 28, 12.5, this);
    m_choose = LibraryChrome::button(QStringLiteral("Choose a clip"), QString(), true, 28, 12.5, this);
    buttons->addWidget(m_record);
    buttons->addWidget(m_choose);
    layout->addLayout(buttons);
    connect(m_record, &QAbstractButton::clicked, this, &ReplacePopup::recordAgain);
    connect(m_choose, &QAbstractButton::clicked, this, &ReplacePopup::chooseClip);
    connect(&ui, &LibraryUIState::replaceUncheckedChanged, this, &ReplacePopup::refresh);
    refresh();
}

QStringList ReplacePopup::targets() const
{
    // The state stores exceptions, so a project not mentioned there counts as ticked. A clip used
    // in A, B and C with B unticked yields A and C; stored URLs of other projects have no effect.
    const QSet<QString> unchecked = m_app.libraryUI().replaceUnchecked();
    QStringList result;
    for (const ProjectRef &ref : m_entry.usedIn) {
        if (!unchecked.contains(ref.bundle.url))
            result.append(ref.bundle.url);
    }
    return result;
}

void ReplacePopup::refresh()
{
    const QSet<QString> unchecked = m_app.libraryUI().replaceUnchecked();
    for (qsizetype i = 0; i < m_rows.size() && i < m_entry.usedIn.size(); ++i)
        m_rows[i]->setTicked(!unchecked.contains(m_entry.usedIn[i].bundle.url));
    // Both actions need at least one project, so they are disabled when the last tick goes.
    const bool any = !targets().isEmpty();
    m_record->setEnabled(any);
    m_choose->setEnabled(any);
}

void ReplacePopup::recordAgain()
{
    const QStringList projects = targets();
    // The disabled buttons already prevent this for clicks; the check covers direct calls.
    if (projects.isEmpty())
        return;
    const ClipEntry entry = m_entry;
    AppState &app = m_app;
    app.recordNewTake(entry, projects); // closes the popups, and with them this one
}

void ReplacePopup::chooseClip()
{
    const QStringList projects = targets();
    if (projects.isEmpty())
        return;
    LibraryUIState::ChooseRequest request;
    request.clipID = m_entry.clip.id;
    request.name = m_entry.name;
    request.projects = projects;
    LibraryUIState &ui = m_app.libraryUI();
    // The request is complete and stored before the popups close. Closing comes last, through a
    // local reference, because this popup may not survive it.
    ui.setChoosing(request);
    ui.closePopups();
}

// --- AddPopup

AddPopup::AddPopup(AppState &app, const ClipEntry &entry, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_entry(entry)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    LibraryUIState &ui = app.libraryUI();
    m_search = new LibSearchField(QStringLiteral("Find a project"), 226, 30, this);
    // The earlier search text is restored before textChanged is connected, so filling the field
    // does not write back to the state.
    m_search->setText(ui.addQuery());
    layout->addWidget(m_search);
    layout->addSpacing(4);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(2);
    layout->addLayout(m_rowsLayout);

    m_noMatch = new QWidget(this);
    m_noMatch->setFixedHeight(28);
    auto *noMatchLayout = new QHBoxLayout(m_noMatch);
    noMatchLayout->setContentsMargins(9, 0, 9, 0);
    noMatchLayout->addWidget(new WrappedText(
        QStringLiteral("No project matches"), Theme::font(12), LibPalette::textFaint(), 1, 0, m_noMatch));
    layout->addWidget(m_noMatch);

    layout->addSpacing(4);
    auto *separator = new QWidget(this);
    separator->setFixedHeight(1);
    separator->setAutoFillBackground(true);
    QPalette colors = separator->palette();
    colors.setColor(QPalette::Window, LibPalette::popupStroke());
    separator->setPalette(colors);
    layout->addWidget(separator);
    layout->addSpacing(4);

    m_newProject = new PopupMenuRow(
        QStringLiteral("New project from this clip"), QStringLiteral("plus"), false, true, false, this);
    layout->addWidget(m_newProject);
    connect(m_newProject, &QAbstractButton::clicked, this, [this] {
        // Copies come first: after closePopups the members of this popup may no longer exist.
        const ClipEntry entry = m_entry;
        AppState &app = m_app;
        app.libraryUI().closePopups();
        app.newProject(entry);
    });
    auto *note = new QWidget(this);
    auto *noteLayout = new QVBoxLayout(note);
    noteLayout->setContentsMargins(9, 2, 9, 2);
    noteLayout->addWidget(new WrappedText(QStringLiteral("Adds it at the end of the project’s timeline."),
        Theme::font(11), LibPalette::textFaint(), 0, 0, note));
    layout->addWidget(note);

    // Typing goes one way round: the field writes the query to the state, and the state's signal
    // rebuilds the rows.
    connect(
        m_search, &LibSearchField::textChanged, this, [&ui](const QString &text) { ui.setAddQuery(text); });
    connect(&ui, &LibraryUIState::addQueryChanged, this, &AddPopup::rebuild);
    rebuild();
}

bool AddPopup::showsNoMatch() const
{
    // Asks for the row's own hidden flag, so the answer holds even while the popup itself is not
    // on screen.
    return !m_noMatch->isHidden();
}

void AddPopup::rebuild()
{
    LibraryUIState &ui = m_app.libraryUI();
    // Brings the field in line when the query was changed elsewhere; after typing, the text is
    // already the same.
    m_search->setText(ui.addQuery());
    for (AddProjectRow *row : std::as_const(m_rows)) {
        // Deletion is deferred to the event loop, so the old rows are hidden at once; the layout
        // gives hidden widgets no space beside the new ones.
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    const QList<LibraryItem> candidates = LibraryFilters::addCandidates(m_app.library(), ui.addQuery());
    for (const LibraryItem &item : candidates) {
        // Projects are matched by bundle URL and not by name, so two projects with the same name
        // are told apart.
        const bool added = std::any_of(m_entry.usedIn.cbegin(), m_entry.usedIn.cend(),
            [&](const ProjectRef &ref) { return ref.bundle.url == item.bundle.url; });
        auto *row = new AddProjectRow(item.name, added, this);
        const QString url = item.bundle.url;
        // The row remembers just the URL and finds the project again at click time, as the library
        // may have changed since the rows were built. If the project is gone, nothing is added and
        // the popup stays open.
        connect(row, &QAbstractButton::clicked, this, [this, url] {
            for (const LibraryItem &candidate : m_app.library()) {
                if (candidate.bundle.url != url)
                    continue;
                // Both the clip and the project are copied before the popups close and the library
                // is changed; the return then leaves the loop without touching the list again.
                const ClipEntry entry = m_entry;
                const LibraryItem target = candidate;
                AppState &app = m_app;
                app.libraryUI().closePopups();
                app.addClip(entry, target);
                return;
            }
        });
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
    }
    m_noMatch->setVisible(candidates.isEmpty());
    // The number of rows may have changed, so the host gets a chance to refit the popup. The
    // constructor's own rebuild emits this before anyone can be connected, so the host has to take
    // the first size itself.
    Q_EMIT resized();
}

} // namespace corvelle
