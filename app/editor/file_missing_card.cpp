/*
 * Shows why the main recording cannot be played and lets the user point to a replacement. The
 * title and message are worked out on demand from the open document and the player, while the last
 * failed attempt is kept in m_problem. layoutFor() is the single source of geometry for painting,
 * button placement and height, so whatever changes a text must call placeButtons() and then
 * update(). A relink goes from the file chooser to a pool thread and back to the GUI thread, which
 * either shows the failure or closes and reopens the project.
 */
#include "app/editor/file_missing_card.h"

#include "app/document/player_controller.h"
#include "app/document/project_document.h"
#include "app/state/app_state.h"
#include "app/ui/accent_compact_button_style.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/shared_styles.h"
#include "app/ui/styled_button.h"
#include "app/ui/theme.h"
#include "core/storage/relink_error.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

#include <cmath>

namespace corvelle {

namespace {

constexpr double cardPadding = 16;
constexpr double cardRadius = 12;
constexpr double spacing = 10;
const QColor cardFill(27, 27, 34);
const QColor warning(255, 197, 66);

QFont titleFont()
{
    return Theme::font(14, QFont::DemiBold);
}
QFont messageFont()
{
    return Theme::font(12);
}
QFont problemFont()
{
    return Theme::font(11.5);
}

// One chooser shared by all cards, empty until setFileChooser() stores one; locateFile() takes
// empty to mean the real dialog.
FileMissingCard::VideoChooser &chooser()
{
    static FileMissingCard::VideoChooser value;
    return value;
}

// Returns at once, since open() does not block; the dialog therefore owns a copy of the callback
// and deletes itself on closing. fileSelected is emitted only when a file is accepted, so
// cancelling calls nothing.
void realChooser(QWidget *parent, std::function<void(const QString &)> chosen)
{
    auto *dialog = new QFileDialog(parent ? parent->window() : nullptr, FileMissingCard::dialogTitle());
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setNameFilter(QStringLiteral("Videos (*.mov *.mp4 *.m4v *.mkv *.webm *.avi)"));
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString &path) {
        if (!path.isEmpty())
            chosen(path);
    });
    dialog->open();
}

} // namespace

void FileMissingCard::setFileChooser(VideoChooser value)
{
    chooser() = std::move(value);
}

QString FileMissingCard::dialogTitle()
{
    return QStringLiteral("Locate the recording");
}

FileMissingCard::FileMissingCard(AppState &app, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_remove(new StyledButton(std::make_shared<SecondaryButtonStyle>(true), QStringLiteral("Remove from project"), this))
    , m_locate(new StyledButton(std::make_shared<AccentCompactButtonStyle>(),
          ButtonLabel { QStringLiteral("Locate file"), LabelIcon::symbol(QStringLiteral("folder"), 12), 6 }, this))
{
    connect(m_remove, &QAbstractButton::clicked, this, &FileMissingCard::removeFromProject);
    connect(m_locate, &QAbstractButton::clicked, this, &FileMissingCard::locateFile);
    // Each document gets a fresh card: the last problem belongs to the one before.
    connect(&app, &AppState::documentChanged, this, [this] {
        // Cleared before placeButtons(), because the layout reserves room for the problem text
        // while it is set.
        m_problem.reset();
        placeButtons();
        update();
    });
    // The player's build tells what the file's contents lack.
    connect(&app.player(), &PlayerController::screenProblemChanged, this, [this] {
        placeButtons();
        update();
    });
}

std::optional<VideoProbe::MovieProblem> FileMissingCard::screenProblem() const
{
    const ProjectDocument *document = m_app.document();
    const std::optional<Clip> main = document ? document->project().mainClip() : std::nullopt;
    if (!main)
        return std::nullopt;
    // The file's name and kind as they are now; what its contents lack once the player has read them.
    if (auto problem = document->bundle().screenProblem(*main, false))
        return problem;
    return m_app.player().screenProblem();
}

QString FileMissingCard::title() const
{
    // No problem found also selects the "not found" wording, here and in message(), so the card
    // has text even without a document.
    const std::optional<VideoProbe::MovieProblem> problem = screenProblem();
    return !problem || problem->kind == VideoProbe::MovieProblem::Kind::missing
        ? QStringLiteral("Recording not found")
        : QStringLiteral("Recording can\u2019t be used");
}

QString FileMissingCard::message() const
{
    const ProjectDocument *document = m_app.document();
    const std::optional<Clip> main = document ? document->project().mainClip() : std::nullopt;
    const QString name = main ? main->screenFile : QString();
    const std::optional<VideoProbe::MovieProblem> problem = screenProblem();
    // Each variant starts with the closing quote, because the file name is put in front of it
    // below.
    const QString what = !problem || problem->kind == VideoProbe::MovieProblem::Kind::missing
        ? QStringLiteral("” was moved or deleted.")
        : QStringLiteral("” can\u2019t be used: ") + problem->reason + QLatin1Char('.');
    return QStringLiteral("“") + name + what
        + QStringLiteral(" Your edits are safe; point to the file to keep going.");
}

// Stacks the rows from the top and leaves out the problem row when there is none. With a title row
// of 18, a message of 30 and buttons of 24, the message starts at 44, the buttons at 84, and the
// height is 124; a problem 15 high moves the buttons to 109 and the height to 149.
FileMissingCard::Layout FileMissingCard::layoutFor(double width) const
{
    Layout layout;
    // The floor keeps a usable wrapping width on a very narrow card: a width of 40 would leave 8,
    // so 20 is used.
    const double inner = std::max(width - 2 * cardPadding, 20.0);
    double y = cardPadding;
    const QFontMetricsF title(titleFont());
    const double titleWidth = title.horizontalAdvance(this->title());
    const double row = std::max(title.height(), 14.0);
    layout.title = QRectF(cardPadding, y, titleWidth + 1, row);
    layout.icon = QRectF(cardPadding + titleWidth + 6, y + (row - 14) / 2, 14, 14);
    y += row + spacing;
    // The height of 10000 is only room to wrap in. Font and wrap flag must match those in
    // paintEvent(), or the drawn text will not fit its rectangle.
    const QRectF message = QFontMetricsF(messageFont()).boundingRect(QRectF(0, 0, inner, 10000), Qt::TextWordWrap, this->message());
    layout.message = QRectF(cardPadding, y, inner, message.height());
    y += message.height() + spacing;
    if (m_problem) {
        const QRectF problem = QFontMetricsF(problemFont()).boundingRect(QRectF(0, 0, inner, 10000), Qt::TextWordWrap, *m_problem);
        layout.problem = QRectF(cardPadding, y, inner, problem.height());
        y += problem.height() + spacing;
    }
    layout.buttonsTop = y;
    y += std::max(m_remove->sizeHint().height(), m_locate->sizeHint().height());
    layout.height = y + cardPadding;
    return layout;
}

int FileMissingCard::heightForWidth(int width) const
{
    return int(std::ceil(layoutFor(width).height));
}

// Works from the right edge: on a card 300 wide with buttons of 100 and 130, "Locate file" starts
// at 184 and "Remove from project" at 46.
void FileMissingCard::placeButtons()
{
    const Layout layout = layoutFor(width());
    const QSize locate = m_locate->sizeHint();
    const QSize remove = m_remove->sizeHint();
    const double right = width() - cardPadding;
    m_locate->setGeometry(QRectF(right - locate.width(), layout.buttonsTop, locate.width(), locate.height()).toRect());
    m_remove->setGeometry(
        QRectF(right - locate.width() - 8 - remove.width(), layout.buttonsTop, remove.width(), remove.height()).toRect());
    // The resize leads back here through resizeEvent(). The width is unchanged and the height is
    // now the layout's rounded up, so the difference is below 1 and the second pass stops.
    if (std::abs(layout.height - height()) >= 1 && parentWidget())
        resize(width(), int(std::ceil(layout.height)));
}

void FileMissingCard::resizeEvent(QResizeEvent *)
{
    placeButtons();
}

void FileMissingCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    RoundedShape::fill(painter, box, cardRadius, cardFill);
    RoundedShape::border(painter, box, cardRadius, Theme::faint(), 1);
    const Layout layout = layoutFor(width());
    painter.setFont(titleFont());
    painter.setPen(Qt::white);
    painter.drawText(layout.title, Qt::AlignLeft | Qt::AlignVCenter, title());
    const LabelIcon icon = LabelIcon::symbol(QStringLiteral("exclamationmark.triangle"), 14);
    if (!icon.isNull())
        icon.paint(painter, layout.icon, warning);
    painter.setFont(messageFont());
    painter.setPen(Theme::textSecondary());
    painter.drawText(layout.message, Qt::TextWordWrap, message());
    if (m_problem) {
        painter.setFont(problemFont());
        painter.setPen(Theme::danger());
        painter.drawText(layout.problem, Qt::TextWordWrap, *m_problem);
    }
}

void FileMissingCard::locateFile()
{
    // The choice may arrive long after this method has returned, when the card could already be
    // gone, so the callback holds it weakly.
    QPointer<FileMissingCard> self(this);
    auto chosen = [self](const QString &path) {
        if (self && !path.isEmpty())
            self->relink(path);
    };
    if (chooser())
        chooser()(this, chosen);
    else
        realChooser(this, chosen);
}

void FileMissingCard::relink(const QString &chosen)
{
    const ProjectDocument *document = m_app.document();
    const std::optional<Clip> main = document ? document->project().mainClip() : std::nullopt;
    // Without a main clip nothing is started and relinkFinished is not emitted.
    if (!main)
        return;
    const ProjectBundle bundle = document->bundle();
    QPointer<AppState> app(&m_app);
    QPointer<FileMissingCard> card(this);
    m_relinking = true;
    // The worker gets its own copies of the bundle, clip and path, so it does not depend on the
    // document staying open during the copy.
    QThreadPool::globalInstance()->start([bundle, clip = *main, chosen, app, card] {
        std::optional<QString> failure;
        try {
            bundle.relinkScreen(clip, chosen);
        } catch (const Error &error) {
            // An Error already carries a message to show; other standard exceptions are wrapped as
            // a failed copy.
            failure = error.message();
        } catch (const std::exception &error) {
            failure = RelinkError::copyFailed(QString::fromUtf8(error.what())).message();
        }
        // The pointers are read on the GUI thread only.
        QMetaObject::invokeMethod(qApp, [bundle, failure, app, card] {
            if (!app)
                return;
            // Cleared before relinkFinished is emitted on either path, so listeners see
            // relinking() as false.
            if (card)
                card->m_relinking = false;
            if (failure) {
                // The document stays open; the card names what went wrong.
                if (card) {
                    card->m_problem = failure;
                    card->placeButtons();
                    card->update();
                    Q_EMIT card->relinkFinished();
                }
                return;
            }
            // Whatever is open now makes way for the relinked project, read again from disk.
            app->closeDocument();
            app->open(bundle);
            // Tested again because closing and opening the project may have deleted the card.
            if (card)
                Q_EMIT card->relinkFinished();
        }, Qt::QueuedConnection);
    });
}

// Works by closing the document and switching to the projects pane; the method itself edits no
// clip.
void FileMissingCard::removeFromProject()
{
    m_app.closeDocument();
    m_app.setPane(MainPane::projects);
}

} // namespace corvelle
