#include "app/setup/notes_editor.h"

#include "app/ui/focus_ring.h"
#include "app/ui/theme.h"
#include "support/widget_probe.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QSettings>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

using namespace corvelle;

namespace {

// The distance between the tops of the first lines of blocks `a` and `b`, in the editor's pixels.
int linePitch(QTextEdit &editor, int a, int b)
{
    QTextCursor first(editor.document()->findBlockByNumber(a));
    QTextCursor second(editor.document()->findBlockByNumber(b));
    return editor.cursorRect(second).top() - editor.cursorRect(first).top();
}

} // namespace

TEST(SpeakerNotesEditor, LinesAre13PointTextWith3PointsBetween)
{
    QSettings().setValue(SpeakerNotesEditor::textKey, QStringLiteral("Welcome\nShow the export\nWrap up"));
    SpeakerNotesEditor notes;
    notes.resize(420, notes.height());
    notes.show();
    QTextEdit &editor = *notes.editor();
    const double line = QFontMetricsF(Theme::font(13)).height();
    EXPECT_EQ(editor.font().pixelSize(), Theme::font(13).pixelSize());
    EXPECT_NEAR(linePitch(editor, 0, 1), line + 3, 1);
    EXPECT_NEAR(linePitch(editor, 1, 2), line + 3, 1);

    // Lines typed, pasted or set afresh keep the spacing.
    editor.moveCursor(QTextCursor::End);
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, QStringLiteral("Questions"));
    EXPECT_NEAR(linePitch(editor, 2, 3), line + 3, 1);
    editor.setPlainText(QStringLiteral("One\nTwo"));
    EXPECT_NEAR(linePitch(editor, 0, 1), line + 3, 1);
    EXPECT_EQ(QSettings().value(SpeakerNotesEditor::textKey).toString(), QStringLiteral("One\nTwo"));

    // Undo takes back the text, not a spacing step of its own.
    QSettings().setValue(SpeakerNotesEditor::textKey, QStringLiteral("Kept"));
    SpeakerNotesEditor fresh;
    fresh.show();
    EXPECT_FALSE(fresh.editor()->document()->isUndoAvailable());
    QSettings().remove(SpeakerNotesEditor::textKey);
}

// The box is flush with its column; the faint outer ring of a focused editor lies over the column
// around it, whether a click or Tab brought the focus, and Tab leaves the editor for the size chips.
TEST(SpeakerNotesEditor, TheBoxFillsItsColumnAndItsFocusRingLiesOutsideIt)
{
    QWidget column;
    column.resize(480, 260);
    QPalette palette = column.palette();
    palette.setColor(QPalette::Window, Qt::black);
    column.setPalette(palette);
    column.setAutoFillBackground(true);
    auto *notes = new SpeakerNotesEditor(&column);
    notes->setGeometry(20, 20, 440, notes->height());
    column.show();
    QApplication::setActiveWindow(&column);
    EXPECT_EQ(notes->box()->geometry(), QRect(0, 0, 440, 132));
    QTextEdit *editor = notes->editor();
    editor->clearFocus();
    EXPECT_FALSE(FocusRing::shows(editor));

    editor->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return editor->hasFocus(); }));
    ASSERT_TRUE(FocusRing::shows(editor));
    EXPECT_EQ(FocusRing::outline(editor), QRectF(17, 17, 446, 138));
    QCoreApplication::processEvents();
    const QImage shot = column.grab().toImage();
    const QColor faint = Theme::withOpacity(Theme::accent(), 0.18);
    const QColor overBlack(qRound(faint.red() * faint.alphaF()), qRound(faint.green() * faint.alphaF()),
        qRound(faint.blue() * faint.alphaF()));
    EXPECT_TRUE(test::sameColor(shot.pixelColor(18, 80), overBlack, 3)) << "the ring, left of the box";
    EXPECT_TRUE(test::sameColor(shot.pixelColor(20, 80), Theme::accent(), 40)) << "the box's lit border";

    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_FALSE(editor->hasFocus());
    EXPECT_EQ(editor->toPlainText().contains(QLatin1Char('\t')), false);
    EXPECT_FALSE(FocusRing::shows(editor));
}
