/*
 * Shows one export job in a card centred over a dimmed backdrop that fills the parent. Signals
 * from the UI state, the export centre and the followed job meet in refresh(), which decides
 * whether the card is open, lays it out with place() and asks for a repaint. place() stores the
 * vertical positions that paintEvent() reads, so the two must measure the same strings with the
 * same fonts and gaps. Buttons close the card through the UI state, and the fade follows from its
 * signal.
 */
#include "app/editor/export_card.h"

#include "app/document/desktop_services.h"
#include "app/document/export_center.h"
#include "app/document/project_document.h"
#include "app/state/produce_ui.h"
#include "app/ui/export_thumb.h"
#include "app/ui/flow_button_style.h"
#include "app/ui/flow_icon.h"
#include "app/ui/note_target.h"
#include "app/ui/overlay_paint.h"
#include "app/ui/palette.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/rp_label.h"
#include "app/ui/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace corvelle {

namespace {

constexpr double padding = 20;
constexpr double itemSpacing = 14;
constexpr double cardRadius = 14;
constexpr double barHeight = 6;
constexpr double buttonHeight = 32;
constexpr double buttonSpacing = 8;
constexpr int maxPaddingShare = 16; // of a button's 2 × 13 side padding: 5 stay on each side
const QColor titleColor(0xF4, 0xF4, 0xF6);
const QColor cardFill(0x1B, 0x1B, 0x21);
const QColor cardBorder(0x34, 0x34, 0x3E);
const QColor doneGreen(0x6F, 0xD3, 0xA8);
const QColor doneBadge(0x15, 0x24, 0x1E);
const QColor warningRed(0xFF, 0x8A, 0x8C);
const QColor failedFill(0xFF, 0x4D, 0x4F);

QFont titleFont()
{
    return Theme::font(16, QFont::Bold);
}

// Rounded up to whole pixels, and used by both place() and paintEvent() so that their row
// positions agree.
double lineHeight(const QFont &font)
{
    return std::ceil(QFontMetricsF(font).height());
}

// The titles also serve as keys: place() and button() find buttons by them, so each must stay
// unique.
const QString cancelTitle = QStringLiteral("Cancel");
const QString keepEditingTitle = QStringLiteral("Keep editing");
const QString copyTitle = QStringLiteral("Copy file");
const QString revealTitle = QStringLiteral("Show in file manager");
const QString doneTitle = QStringLiteral("Done");
const QString closeTitle = QStringLiteral("Close");
const QString tryAgainTitle = QStringLiteral("Try again");

// Wrapped lines of `text` in `width`, at most `maxLines` (the last one elided).
QStringList wrapped(const QString &text, const QFont &font, double width, int maxLines)
{
    QStringList lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last permitted line takes all the remaining text, not just what the layout put on
        // it, so the ellipsis stands for everything left out. With a limit of 2, the second line
        // is handled here. Text that fits is returned unchanged.
        if (lines.size() + 1 == maxLines) {
            lines << QFontMetricsF(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        // Trimmed because a wrapped line can keep the space at which it was broken.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

ExportCard::ExportCard(ProduceUI *ui, ExportCenter *exports, QWidget *parent)
    : QWidget(parent)
    , m_ui(ui)
    , m_exports(exports)
    , m_thumb(new ExportThumb(this))
{
    setObjectName(QStringLiteral("export.card"));
    ShellNav::setNoteTarget(this, QStringLiteral("export.card")); // the whole card, backdrop included
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
    const auto neutral = std::make_shared<FlowButtonStyle>(false, false, buttonHeight);
    const auto primary = std::make_shared<FlowButtonStyle>(true, false, buttonHeight);
    // The order of these calls is the left-to-right order of the row, since place() walks
    // m_buttons in sequence. Buttons start hidden, and place() shows those that suit the state.
    const auto add = [&](std::shared_ptr<const ButtonStyle> style, ButtonLabel label, std::function<void()> action) {
        auto *button = new StyledButton(std::move(style), std::move(label), this);
        connect(button, &QAbstractButton::clicked, this, std::move(action));
        button->hide();
        m_buttons << button;
    };
    // Cancelling leaves the card on the same job, so it draws empty while it fades out.
    add(neutral, ButtonLabel { cancelTitle }, [this] {
        if (m_job)
            m_job->cancel();
        m_ui->setExportCardOpen(false);
    });
    // Closes the card without touching the job, which goes on running.
    add(neutral, ButtonLabel { keepEditingTitle }, [this] { m_ui->setExportCardOpen(false); });
    add(neutral, RPLabel { copyTitle, FlowIcon::labelIcon(FlowIcon::Kind::copy, 13, 2) }, [this] {
        if (m_job)
            m_job->copyToPasteboard();
    });
    add(neutral, RPLabel { revealTitle, FlowIcon::labelIcon(FlowIcon::Kind::folder, 13, 2) }, [this] {
        if (m_job)
            m_job->reveal();
    });
    add(primary, ButtonLabel { doneTitle }, [this] { m_ui->setExportCardOpen(false); });
    add(neutral, ButtonLabel { closeTitle }, [this] { m_ui->setExportCardOpen(false); });
    // The card is closed before the action runs, so if the action opens it for a new job, that is
    // not undone here.
    add(primary, RPLabel { tryAgainTitle, FlowIcon::labelIcon(FlowIcon::Kind::refresh, 13, 2) }, [this] {
        m_ui->setExportCardOpen(false);
        if (m_exportAction)
            m_exportAction();
    });
    m_thumb->hide();
    connect(m_ui, &ProduceUI::exportCardOpenChanged, this, &ExportCard::refresh);
    connect(m_ui, &ProduceUI::exportCardJobChanged, this, &ExportCard::refresh);
    connect(m_exports, &ExportCenter::jobsChanged, this, &ExportCard::refresh);
    // A child gets no event when its parent is resized, so the card watches the parent to keep
    // covering it.
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    // Picks up a card that the UI state already had open before these connections existed.
    refresh();
}

void ExportCard::setDocument(ProjectDocument *document)
{
    m_document = document;
    if (document)
        m_thumb->setDocument(ExportThumb::Document { document->bundle(), document->project() });
    else
        m_thumb->setDocument(std::nullopt);
}

// The event is observed and passed on, so the parent still handles its own resize.
bool ExportCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

// Rounding keeps the card's edges on whole pixels. In an area 1001 wide, a card 400 wide would
// start at 300.5 and is placed at 301.
QRectF ExportCard::cardRect() const
{
    const QPointF centre = QRectF(rect()).center();
    return QRectF(std::round(centre.x() - cardSize.width() / 2), std::round(centre.y() - cardSize.height() / 2),
        cardSize.width(), cardSize.height());
}

// Looks at the job being followed, not the one named in the UI state. The two can differ once the
// card has closed.
ExportCard::Shown ExportCard::shown() const
{
    if (!m_job)
        return Shown::none;
    switch (m_job->state()) {
    case ExportJob::State::running:
        return Shown::running;
    case ExportJob::State::done:
        return Shown::done;
    case ExportJob::State::failed:
        return Shown::failed;
    case ExportJob::State::cancelled:
        return Shown::cancelled;
    }
    return Shown::none;
}

// Following the same job again returns early, which keeps the connections single and remembers
// that its failure was already copied. For a new job the old connections go first, so a former job
// cannot redraw the card.
void ExportCard::follow(ExportJob *job)
{
    if (job == m_job)
        return;
    disconnect(m_progressConnection);
    disconnect(m_stateConnection);
    m_job = job;
    m_failureCopied = false;
    if (job) {
        // Progress moves nothing, so a repaint is enough. A state change needs refresh(), because
        // the buttons and row positions differ.
        m_progressConnection = connect(job, &ExportJob::progressChanged, this, [this] { update(); });
        m_stateConnection = connect(job, &ExportJob::stateChanged, this, &ExportCard::refresh);
    }
}

void ExportCard::refresh()
{
    // The UI state holds an id, and the job behind it may no longer be found. The card then counts
    // as closed.
    ExportJob *job = m_ui->exportCardJob() ? m_exports->job(*m_ui->exportCardJob()) : nullptr;
    const bool open = m_ui->exportCardOpen() && job;
    // A closing card keeps its last job, so the fade-out still has something to show.
    if (open)
        follow(job);
    // Many signals arrive here without changing whether the card is open, and the fade must start
    // only on a real change. Clearing the flag means a failed job is copied again when its card is
    // reopened.
    if (open != m_open) {
        m_open = open;
        m_failureCopied = false;
        if (open)
            raise();
        OverlayPaint::fade(this, open);
    }
    // Comes before the repaint request, as painting depends on the positions stored here.
    place();
    copyFailureIfShown();
    update();
}

void ExportCard::copyFailureIfShown()
{
    // This runs on each refresh. Without the flag, a change in some other job would overwrite
    // whatever the user had copied since. A job that fails while the card is closed is copied when
    // the card opens.
    if (!m_open || shown() != Shown::failed || m_failureCopied)
        return;
    // The message goes to the clipboard as the card shows it, so it can be pasted into a report.
    m_failureCopied = true;
    // The message goes out whole, without the two-line limit and the suffix used for drawing.
    DesktopServices::current().copyText(m_job->failureMessage());
}

StyledButton *ExportCard::button(const QString &title) const
{
    for (StyledButton *button : m_buttons) {
        if (button->label().title == title)
            return button;
    }
    return nullptr;
}

// Here y is measured from the top of the card, and so are m_textTop and m_barTop; paintEvent()
// adds card.top() to them. A row added or resized in one method needs the same change in the
// other.
void ExportCard::place()
{
    const Shown state = shown();
    const QRectF card = cardRect();
    const double width = card.width() - 2 * padding;
    double y = padding;
    QStringList titles;
    switch (state) {
    case Shown::running:
    case Shown::done: {
        // The finished header is at least 20 high to hold the 20-pixel badge beside the title.
        y += state == Shown::running ? lineHeight(titleFont()) : std::max(20.0, lineHeight(titleFont()));
        y += itemSpacing;
        const int thumbHeight = m_thumb->heightForWidth(int(width));
        m_thumb->setGeometry(QRect(QPoint(int(card.left() + padding), int(card.top() + y)), QSize(int(width), thumbHeight)));
        m_thumb->setVisible(true);
        y += thumbHeight + itemSpacing;
        m_textTop = y;
        if (state == Shown::running) {
            y += lineHeight(Theme::font(12)) + itemSpacing;
            m_barTop = y;
            // The 6 is the gap between the bar and the percentage row, repeated in paintEvent().
            y += barHeight + 6 + lineHeight(Theme::font(12)) + itemSpacing;
            titles = { cancelTitle, keepEditingTitle };
        } else {
            y += lineHeight(Theme::font(12)) + itemSpacing + lineHeight(Theme::font(11.5)) + itemSpacing;
            titles = { copyTitle, revealTitle, doneTitle };
        }
        break;
    }
    case Shown::failed: {
        m_thumb->hide();
        y += lineHeight(titleFont()) + itemSpacing;
        m_textTop = y;
        const QFont body = Theme::font(13);
        const int lines = int(wrapped(failureExplanation(*m_job), body, width, 100).size());
        // The extra 3 goes between lines and not after the last: three lines of height 16 take 3 *
        // 19 - 3 = 54.
        y += lines * (lineHeight(body) + 3) - 3 + itemSpacing;
        m_barTop = y;
        y += barHeight + itemSpacing;
        const QFont mono = Theme::font(11.5, QFont::Normal, true);
        // The suffix counts towards the wrapping, so it has to be measured along with the message.
        const int errorLines = int(wrapped(m_job->failureMessage() + QStringLiteral(" \u00B7 copied to clipboard"), mono, width, 2).size());
        y += errorLines * lineHeight(mono) + itemSpacing;
        titles = { closeTitle, tryAgainTitle };
        break;
    }
    // With no job or a cancelled one, titles stays empty and the loop below hides all the buttons.
    default:
        m_thumb->hide();
        break;
    }
    // The button row: flush right, from the last button leftwards, inside the content width. A row
    // wider than that takes the excess from the buttons' side padding, in equal shares.
    QList<StyledButton *> row;
    int natural = 0;
    for (StyledButton *button : std::as_const(m_buttons)) {
        if (!titles.contains(button->label().title)) {
            button->hide();
            continue;
        }
        natural += button->sizeHint().width() + (row.isEmpty() ? 0 : int(buttonSpacing));
        row << button;
    }
    const int excess = std::max(0, natural - int(width));
    // Rounded up so the shares cover the whole excess. Buttons of 120, 180 and 80 need 396 with
    // their gaps; in a width of 360 the excess is 36 and each gives up (36 + 2) / 3 = 12. An
    // excess of 60 would ask for 20 each, which is cut to 16 below.
    const int share = row.isEmpty() ? 0 : (excess + int(row.size()) - 1) / int(row.size());
    double x = card.right() - padding;
    // Placed from the right, so each button's width is subtracted before its position is set and
    // the gap afterwards.
    for (auto it = row.crbegin(); it != row.crend(); ++it) {
        StyledButton *button = *it;
        QSize size = button->sizeHint();
        size.setWidth(size.width() - std::min(share, maxPaddingShare));
        x -= size.width();
        button->setGeometry(QRect(QPoint(int(std::round(x)), int(card.top() + y)), size));
        button->show();
        x -= buttonSpacing;
    }
}

// The position is derived from the progress reached, not from a recorded time: a duration of 120
// at progress 0.25 gives 30.
QString ExportCard::failureExplanation(const ExportJob &job)
{
    return QStringLiteral("Something went wrong at ") + durationText(job.duration() * job.progress())
        + QStringLiteral(" while encoding. Nothing was lost; your project is untouched.");
}

// Gives the strings in full, without the wrapping or shortening done when painting. They are built
// separately from those in paintEvent(), so a change of wording belongs in both.
QStringList ExportCard::texts() const
{
    if (!m_job)
        return {};
    switch (shown()) {
    case Shown::running:
        return { QStringLiteral("Exporting\u2026"), exportSummaryText(*m_job), OverlayPaint::percentText(m_job->progress()),
            exportETAText(*m_job) };
    case Shown::done:
        return { QStringLiteral("Exported"), m_job->fileName(),
            m_job->fileSizeText() + QStringLiteral(" \u00B7 ") + durationText(m_job->duration()),
            QStringLiteral("Saved to ") + m_job->folderLabel() };
    case Shown::failed:
        return { QStringLiteral("Export didn\u2019t finish"), failureExplanation(*m_job),
            m_job->failureMessage() + QStringLiteral(" \u00B7 copied to clipboard") };
    default:
        return {};
    }
}

// The buttons and thumbnail are child widgets at fixed positions, so they must be placed again
// when the card's centre moves.
void ExportCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void ExportCard::mousePressEvent(QMouseEvent *event)
{
    event->accept(); // the backdrop swallows clicks
}

// QWidget's default mouse handlers ignore the event, which would then travel on to the parent, so
// releases and double clicks are accepted as well.
void ExportCard::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void ExportCard::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void ExportCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An opacity of 0.45 becomes an alpha of 115, from 114.75.
    painter.fillRect(rect(), QColor(0, 0, 0, int(std::lround(255 * 0.45))));
    const QRectF card = cardRect();
    OverlayPaint::card(painter, card, cardRadius, cardFill, cardBorder, 0.55, 20, 18);
    // With nothing to report, just the backdrop and an empty card are drawn.
    const Shown state = shown();
    if (state == Shown::none || state == Shown::cancelled)
        return;
    const double left = card.left() + padding;
    const double width = card.width() - 2 * padding;
    const QFont title = titleFont();
    // Sets font and pen on each call, so it does not matter what the drawing in between left in
    // the painter.
    const auto text = [&](const QRectF &r, const QFont &font, const QColor &color, const QString &s, int flags) {
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(r, flags | Qt::TextSingleLine, s);
    };
    const double top = card.top() + padding;
    const QFont small = Theme::font(12);

    if (state == Shown::running) {
        text(QRectF(left, top, width, lineHeight(title)), title, titleColor, QStringLiteral("Exporting\u2026"),
            Qt::AlignLeft | Qt::AlignVCenter);
        // Shortened in the middle, so both the start and the end of the summary stay readable.
        const QString summary = QFontMetricsF(small).elidedText(exportSummaryText(*m_job), Qt::ElideMiddle, width);
        text(QRectF(left, card.top() + m_textTop, width, lineHeight(small)), small, Palette::textMuted(), summary,
            Qt::AlignLeft | Qt::AlignVCenter);
        const QRectF bar(left, card.top() + m_barTop, width, barHeight);
        OverlayPaint::progressBar(painter, bar, m_job->progress(), Palette::track(), Theme::accent());
        const QRectF row(left, bar.bottom() + 6, width, lineHeight(small));
        text(row, small, Palette::textSecondary(), OverlayPaint::percentText(m_job->progress()),
            Qt::AlignLeft | Qt::AlignVCenter);
        text(row, small, Palette::textSecondary(), exportETAText(*m_job), Qt::AlignRight | Qt::AlignVCenter);
        return;
    }
    if (state == Shown::done) {
        const QRectF header(left, top, width, std::max(20.0, lineHeight(title)));
        painter.setFont(title);
        const double titleWidth = QFontMetricsF(title).horizontalAdvance(QStringLiteral("Exported"));
        text(header, title, titleColor, QStringLiteral("Exported"), Qt::AlignLeft | Qt::AlignVCenter);
        // Centred on the header's middle rather than its top, so it lines up with the title
        // whatever the font height. The 12-pixel tick is centred inside it the same way.
        const QRectF badge(left + titleWidth + 8, header.center().y() - 10, 20, 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(doneBadge);
        painter.drawEllipse(badge);
        FlowIcon::paint(painter, QRectF(badge.center() - QPointF(6, 6), QSizeF(12, 12)), FlowIcon::Kind::check, 3, doneGreen);
        const QRectF row(left, card.top() + m_textTop, width, lineHeight(small));
        const QString facts = m_job->fileSizeText() + QStringLiteral(" \u00B7 ") + durationText(m_job->duration());
        // The facts are measured first and shown whole; the file name gets what is left. With a
        // width of 360 and facts of 100, the name has 360 - 100 - 8 = 252 before it is shortened.
        const double factsWidth = std::ceil(QFontMetricsF(small).horizontalAdvance(facts));
        const QString name = QFontMetricsF(small).elidedText(m_job->fileName(), Qt::ElideMiddle,
            std::max(0.0, width - factsWidth - 8));
        text(row, small, Palette::textMuted(), name, Qt::AlignLeft | Qt::AlignVCenter);
        text(row, small, Palette::textMuted(), facts, Qt::AlignRight | Qt::AlignVCenter);
        const QFont saved = Theme::font(11.5);
        text(QRectF(left, row.bottom() + itemSpacing, width, lineHeight(saved)), saved, Palette::textFaint(),
            QStringLiteral("Saved to ") + m_job->folderLabel(), Qt::AlignLeft | Qt::AlignVCenter);
        return;
    }
    // Failed.
    const QString heading = QStringLiteral("Export didn\u2019t finish");
    const QRectF header(left, top, width, lineHeight(title));
    text(header, title, titleColor, heading, Qt::AlignLeft | Qt::AlignVCenter);
    const double headingWidth = QFontMetricsF(title).horizontalAdvance(heading);
    FlowIcon::paint(painter, QRectF(left + headingWidth + 8, header.center().y() - 8, 16, 16), FlowIcon::Kind::warning,
        2, warningRed);
    const QFont body = Theme::font(13);
    double y = card.top() + m_textTop;
    // Wraps with the same font, width and limit as place(), and steps by the same 3 extra pixels,
    // so the text ends where the bar's position expects.
    for (const QString &line : wrapped(failureExplanation(*m_job), body, width, 100)) {
        text(QRectF(left, y, width, lineHeight(body)), body, Palette::textSecondary(), line, Qt::AlignLeft | Qt::AlignVCenter);
        y += lineHeight(body) + 3;
    }
    const QRectF bar(left, card.top() + m_barTop, width, barHeight);
    // The bar is filled to the progress the job reports, with the failure colour in place of the
    // accent.
    OverlayPaint::progressBar(painter, bar, m_job->progress(), Palette::track(), failedFill);
    const QFont mono = Theme::font(11.5, QFont::Normal, true);
    y = bar.bottom() + itemSpacing;
    // These lines follow each other without extra spacing, matching the height place() reserved
    // above the buttons.
    for (const QString &line :
        wrapped(m_job->failureMessage() + QStringLiteral(" \u00B7 copied to clipboard"), mono, width, 2)) {
        text(QRectF(left, y, width, lineHeight(mono)), mono, Palette::textFaint(), line, Qt::AlignLeft | Qt::AlignVCenter);
        y += lineHeight(mono);
    }
}

} // namespace corvelle
