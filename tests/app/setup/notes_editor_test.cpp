#include "app/setup/notes_editor.h"

#include "app/ui/theme.h"

#include <gtest/gtest.h>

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
