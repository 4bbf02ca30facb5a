/*
 * Lays out and stores the speaker notes: a text box on top and, under it, a footer with a help
 * line and three size chips. The constructor loads the saved text before it connects textChanged,
 * so loading writes nothing back. From then on a change to the text spaces new lines, saves the
 * text and shows or hides the placeholder. A chip's click goes to selectSize, which saves the
 * index and marks that one chip; the text in this editor keeps its own size. The editor's focus
 * events arrive through an event filter and light the border of the box.
 */
#include "app/setup/notes_editor.h"

#include "app/setup/setup_text.h"
#include "app/ui/focus_ring.h"
#include "app/ui/note_target.h"
#include "app/ui/rec_controls.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QSettings>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <cmath>

namespace corvelle {

namespace {
constexpr double boxHeight = 132;
constexpr double ringOutset = 3;
constexpr double footerGap = 6;
constexpr double lineGap = 3;
const QColor boxFill(0x1C, 0x1C, 0x22);
const QColor boxBorder(0x2C, 0x2C, 0x35);
const QColor helpColor(0x7A, 0x7A, 0x86);

// Shared by the chip's sizeHint and paintEvent, so that the width is measured with the font that
// is drawn.
QFont chipFont()
{
    return Theme::font(10.5, QFont::DemiBold);
}

// The editor's box: #1C1C22 at radius 8 with its 1.5-pt border, the accent while the editor has the focus.
class NotesBox : public QWidget {
public:
    using QWidget::QWidget;
    void setFocused(bool focused)
    {
        m_focused = focused;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        RoundedShape::fill(painter, rect(), 8, boxFill);
        RoundedShape::border(painter, rect(), 8, m_focused ? Theme::accent() : boxBorder, 1.5);
    }

private:
    bool m_focused = false;
};
} // namespace

NotesSizeChip::NotesSizeChip(int index, QWidget *parent)
    : QAbstractButton(parent)
    , m_index(index)
{
    setAccessibleName(QStringLiteral("Notes text size ") + NotesSizes::label(NotesSizes::fromIndex(index)));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    FocusRing::setRadius(this, 5);
    setCursor(Qt::PointingHandCursor);
}

// Changes this chip alone. The chips do not switch each other off, so selectSize calls this on all
// three.
void NotesSizeChip::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QSize NotesSizeChip::sizeHint() const
{
    const QString label = NotesSizes::label(NotesSizes::fromIndex(m_index));
    // Leaves 7 points on both sides of the label and rounds up so that the text is not cut: an
    // advance of 8.3 gives 22.3, so the chip is 23 wide.
    return { int(std::ceil(QFontMetricsF(chipFont()).horizontalAdvance(label) + 14)), 22 };
}

void NotesSizeChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    RoundedShape::fill(painter, rect(), 5, m_selected ? QColor(0x2A, 0x24, 0x40) : QColor(0x1B, 0x1B, 0x21));
    RoundedShape::border(painter, rect(), 5, m_selected ? Theme::accent() : boxBorder);
    painter.setFont(chipFont());
    painter.setPen(m_selected ? QColor(Qt::white) : QColor(0xA0, 0xA0, 0xAD));
    painter.drawText(rect(), Qt::AlignCenter, NotesSizes::label(NotesSizes::fromIndex(m_index)));
}

SpeakerNotesEditor::SpeakerNotesEditor(QWidget *parent)
    : QWidget(parent)
    , m_box(new NotesBox(this))
    , m_editor(new QTextEdit(m_box))
    , m_placeholder(new SetupText(QStringLiteral("Type your talking points, one per line"), Theme::font(13),
          QColor(0x6A, 0x6A, 0x76), m_box))
    , m_help(
          new SetupText(QStringLiteral("Shows in a small floating card while you record. Not in the video."),
              Theme::font(11), helpColor, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ShellNav::setNoteTarget(this, QStringLiteral("record.notes"));
    m_help->setElide(true);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setFont(Theme::font(13));
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A rich-text editor taking plain text only: the plain editor's layout ignores line heights.
    m_editor->setAcceptRichText(false);
    m_editor->setStyleSheet(
        QStringLiteral("QTextEdit { background: transparent; color: #E6E6EA; border: none; }"));
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->document()->setDocumentMargin(0);
    m_editor->installEventFilter(this);
    // Tab goes on to the size chips: the talking points are lines, not columns.
    m_editor->setTabChangesFocus(true);
    // The faint outer ring while the editor has the focus, drawn over the column round the box.
    FocusRing::Shape ring;
    ring.frame = m_box;
    ring.radius = 8;
    ring.outset = ringOutset;
    ring.width = ringOutset;
    ring.color = Theme::withOpacity(Theme::accent(), 0.18);
    ring.anyFocus = true;
    FocusRing::setShape(m_editor, ring);

    const QSettings settings;
    m_editor->setPlainText(settings.value(textKey).toString());
    spaceLines();
    m_editor->document()->clearUndoRedoStacks(); // the stored text is where undo starts
    m_placeholder->setVisible(m_editor->document()->isEmpty());
    connect(m_editor, &QTextEdit::textChanged, this, [this] {
        spaceLines();
        // Every keystroke is stored at once: there is no save step.
        QSettings().setValue(textKey, m_editor->toPlainText());
        m_placeholder->setVisible(m_editor->document()->isEmpty());
    });

    m_sizeIndex = NotesSizes::storedIndex(settings.value(sizeKey));
    for (int i = 0; i < 3; ++i) {
        m_chips[i] = new NotesSizeChip(i, this);
        connect(m_chips[i], &QAbstractButton::clicked, this, [this, i] { selectSize(i); });
    }
    // The index passed is the one already held, so this marks the chip without writing the
    // setting.
    selectSize(m_sizeIndex);
    // 132 for the box, 6 for the gap and 22 for the chips: 160 in all.
    setFixedHeight(int(boxHeight + footerGap + 22));
}

// Looks for the first block whose spacing is off, formats the whole document in one go and stops.
// A format change emits textChanged too, which calls this method again; that second pass finds the
// spacing right in all blocks and changes nothing. The test before the formatting is therefore
// what ends the recursion.
void SpeakerNotesEditor::spaceLines()
{
    // 3 pt between lines, also in blocks that a paste or an emptied document brings in.
    QTextDocument *document = m_editor->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat current = block.blockFormat();
        if (current.lineHeightType() == QTextBlockFormat::LineDistanceHeight
            && current.lineHeight() == lineGap)
            continue;
        QTextCursor cursor(document);
        cursor.joinPreviousEditBlock(); // undone together with the edit that brought the block
        cursor.select(QTextCursor::Document);
        QTextBlockFormat format;
        format.setLineHeight(lineGap, QTextBlockFormat::LineDistanceHeight);
        // Merged rather than set, so the line height changes and the blocks' other properties stay
        // as they are.
        cursor.mergeBlockFormat(format);
        cursor.endEditBlock();
        return;
    }
}

bool SpeakerNotesEditor::showsPlaceholder() const
{
    // Asks for the placeholder's own hidden flag, since isVisible() would also be false while a
    // parent is not shown.
    return !m_placeholder->isHidden();
}

void SpeakerNotesEditor::selectSize(int index)
{
    // Written only when the index changes, so a setting that was absent stays absent until another
    // size is picked.
    if (index != m_sizeIndex)
        QSettings().setValue(sizeKey, index);
    m_sizeIndex = index;
    for (int i = 0; i < 3; ++i)
        m_chips[i]->setSelected(i == index);
}

void SpeakerNotesEditor::resizeEvent(QResizeEvent *)
{
    m_box->setGeometry(0, 0, width(), int(boxHeight));
    const QRect box = m_box->rect();
    m_editor->setGeometry(box.adjusted(7, 4, -7, -4));
    const QSize placeholder = m_placeholder->sizeHint();
    m_placeholder->setGeometry(12, 10, std::min(placeholder.width(), box.width() - 24), placeholder.height());
    // The chips are placed from the right edge leftwards, 4 apart. In a width of 452 with chips
    // 24, 32 and 40 wide, they start at 348, 376 and 412, and x ends at 344.
    int x = width();
    const int footerY = int(boxHeight + footerGap);
    for (int i = 2; i >= 0; --i) {
        const QSize chip = m_chips[i]->sizeHint();
        x -= chip.width();
        m_chips[i]->setGeometry(x, footerY, chip.width(), chip.height());
        x -= 4;
    }
    // Takes back the last 4-point step and keeps 8 points free before the leftmost chip: with x at
    // 344 the help line is 340 wide. In a very narrow column it drops to 0 and not below.
    const int helpWidth = std::max(0, x + 4 - 8);
    m_help->setGeometry(0, footerY + (22 - m_help->sizeHint().height()) / 2, helpWidth, m_help->sizeHint().height());
}

// Only watches: the event is passed to the base class and not consumed, so the editor still
// handles its own focus change.
bool SpeakerNotesEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_focused = event->type() == QEvent::FocusIn;
        // The member is a plain QWidget because NotesBox is local to this source file. The cast
        // holds as long as the constructor creates the box as a NotesBox.
        static_cast<NotesBox *>(m_box)->setFocused(m_focused);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corvelle
