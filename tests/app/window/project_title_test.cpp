// The header's project name field and saved tag as the window shows them: committing and restoring
// names, the width following the text with the bar placing it again, the message badge hanging from
// the field on the main view, and the tag's three states (a failed write included).
#include "app/document/project_document.h"
#include "app/editor/project_title.h"
#include "app/state/app_state.h"
#include "app/ui/theme.h"
#include "app/window/editor_pane.h"
#include "app/window/main_view.h"
#include "app/window/top_bar.h"

#include "../editor/editor_fixture.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace corvelle;

namespace {

// The editor open on a project called "Old" in a shown, active main window.
struct TitleFixture {
    test::EditorFixture editor { 30, [](Project &p) { p.name = QStringLiteral("Old"); } };
    std::unique_ptr<MainView> view;

    TitleFixture()
    {
        registerEditorViews();
        AppState &app = *editor.app;
        app.setPane(MainPane::editor);
        view = std::make_unique<MainView>(app);
        view->resize(1680, 1020);
        view->show();
        view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }
    AppState &app() { return *editor.app; }
    ProjectDocument &doc() { return editor.doc(); }
    ProjectTitle *title() const { return view->topBar()->findChild<ProjectTitle *>(); }
    ProjectNameEdit *edit() const { return title()->nameField()->edit(); }
    void type(const QString &text)
    {
        QTest::mouseClick(edit(), Qt::LeftButton);
        edit()->selectAll();
        QTest::keyClicks(edit(), text);
    }
};

TEST(ProjectTitle, CommitsTrimmedNamesAndRestoresBadOnes)
{
    enum class Leave { returnKey, escape, clickElsewhere };
    struct Case {
        const char *typed;
        Leave leave;
        const char *name; // stored afterwards
        int steps; // undo steps and library reloads
        bool editing; // still in the field
        const char *message; // the badge under the field
        const char *text; // the field's text afterwards (null: as typed)
    };
    const QList<Case> cases = {
        { "  Demo  ", Leave::returnKey, "Demo", 1, false, "", nullptr },
        { "Old", Leave::returnKey, "Old", 0, false, "", nullptr },
        { " Old   ", Leave::returnKey, "Old", 0, false, "", nullptr },
        { "Fresh", Leave::clickElsewhere, "Fresh", 1, false, "", nullptr },
        { "New", Leave::escape, "Old", 0, false, "", "Old" },
        { "   ", Leave::returnKey, "Old", 0, true, "A project needs a name.", nullptr },
        { "Q1/Q2", Leave::returnKey, "Old", 0, true, "Names can’t contain / or :", nullptr },
        { "Intro: part 1", Leave::returnKey, "Old", 0, true, "Names can’t contain / or :", nullptr },
        { "   ", Leave::clickElsewhere, "Old", 0, false, "", "Old" },
        { "a/b", Leave::escape, "Old", 0, false, "", "Old" },
    };
    for (const Case &c : cases) {
        TitleFixture f;
        ASSERT_NE(f.title(), nullptr);
        EXPECT_EQ(f.edit()->text(), QStringLiteral("Old"));
        QSignalSpy reloads(&f.app(), &AppState::libraryChanged);
        const qsizetype undo = f.doc().undoCount();
        f.type(QString::fromUtf8(c.typed));
        EXPECT_TRUE(f.app().typingInField()) << c.typed;
        switch (c.leave) {
        case Leave::returnKey: QTest::keyClick(f.edit(), Qt::Key_Return); break;
        case Leave::escape: QTest::keyClick(f.edit(), Qt::Key_Escape); break;
        case Leave::clickElsewhere: QTest::mouseClick(f.view->topBar(), Qt::LeftButton, {}, QPoint(400, 20)); break;
        }
        EXPECT_EQ(f.doc().project().name, QString::fromUtf8(c.name)) << c.typed;
        EXPECT_EQ(f.doc().undoCount() - undo, c.steps) << c.typed;
        EXPECT_EQ(reloads.count(), c.steps) << c.typed;
        EXPECT_EQ(f.title()->nameField()->isEditing(), c.editing) << c.typed;
        EXPECT_EQ(f.edit()->hasFocus(), c.editing) << c.typed;
        EXPECT_EQ(f.app().typingInField(), c.editing) << c.typed;
        EXPECT_EQ(f.title()->badgeText(), QString::fromUtf8(c.message)) << c.typed;
        EXPECT_EQ(f.edit()->text(), QString::fromUtf8(c.text ? c.text : c.typed)) << c.typed;
    }
    // Tabs trim like spaces (the field takes them only pasted); a newline is not trimmed.
    EXPECT_EQ(ProjectNameField::trimmed(QStringLiteral("\t Old \t")), QStringLiteral("Old"));
    EXPECT_EQ(ProjectNameField::validationMessage(QStringLiteral("\t \t")), std::optional<QString>(QStringLiteral("A project needs a name.")));
    EXPECT_EQ(ProjectNameField::trimmed(QStringLiteral("Old\n")), QStringLiteral("Old\n"));
}

TEST(ProjectTitle, TheBadgeHangsFromTheFieldOnTheMainViewAndIgnoresTheMouse)
{
    TitleFixture f;
    f.type(QStringLiteral("a:b"));
    QWidget *badge = f.title()->badge();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->parentWidget(), f.view.get());
    EXPECT_TRUE(badge->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QWidget *field = f.title()->nameField();
    const QPoint corner = field->mapTo(f.view.get(), QPoint(field->width(), 0));
    EXPECT_EQ(badge->geometry().right() + 1, corner.x());
    EXPECT_EQ(badge->y(), corner.y() + 36);
    EXPECT_GT(badge->geometry().bottom(), TopBar::barHeight); // below the bar, which would have clipped it
    QTest::keyClick(f.edit(), Qt::Key_Backspace);
    QTest::keyClick(f.edit(), Qt::Key_Backspace);
    EXPECT_EQ(f.title()->badge(), nullptr); // "a" is a fine name
}

TEST(ProjectTitle, WidthFollowsTheTextAndTheBarPlacesItAgain)
{
    TitleFixture f;
    ProjectTitle *title = f.title();
    const int right = title->geometry().right();
    const int before = title->width();
    f.type(QStringLiteral("A much longer project name"));
    ASSERT_TRUE(test::waitUntil([&] { return title->width() == title->sizeHint().width(); }, 3000));
    EXPECT_GT(title->width(), before);
    EXPECT_EQ(title->geometry().right(), right); // still ending where it did, left of the pill

    // The text's share stops at 190; an empty field keeps the width of "Untitled".
    const double chrome = f.title()->nameField()->sizeHint().width() - std::min(190.0, std::ceil(QFontMetricsF(Theme::font(12, QFont::Medium)).horizontalAdvance(f.edit()->text())));
    f.edit()->setText(QString(80, QLatin1Char('W')));
    EXPECT_EQ(f.title()->nameField()->sizeHint().width(), int(chrome + 190));
    f.edit()->clear();
    EXPECT_EQ(f.title()->nameField()->sizeHint().width(),
        int(chrome + std::ceil(QFontMetricsF(Theme::font(12, QFont::Medium)).horizontalAdvance(QStringLiteral("Untitled")))));
}

// A name wider than the field reads from its start, elided at the end, until the field is clicked.
TEST(ProjectTitle, ALongNameShowsItsStartUntilEdited)
{
    TitleFixture f;
    const QString name = QStringLiteral("Recording 2026-12-28 at 00.38.10 with a long tail");
    f.type(name);
    QTest::keyClick(f.edit(), Qt::Key_Return);
    ASSERT_EQ(f.doc().project().name, name);
    ASSERT_FALSE(f.edit()->hasFocus());
    const QString shown = f.edit()->shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Recording 2026"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(QFontMetricsF(f.edit()->font()).horizontalAdvance(shown), f.edit()->width());
    // Drawn so: its start looks as a field holding only that start draws it.
    ProjectNameEdit reference(f.edit()->parentWidget());
    reference.setGeometry(f.edit()->geometry().translated(0, 40));
    reference.setText(QStringLiteral("Recording 2026-12-28"));
    reference.show();
    const QImage drawn = f.edit()->grab().toImage();
    const QImage expected = reference.grab().toImage();
    int differing = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < 60; ++x)
            differing += std::abs(qGray(drawn.pixel(x, y)) - qGray(expected.pixel(x, y))) > 40;
    EXPECT_LT(differing, 4);
    QTest::mouseClick(f.edit(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return f.edit()->hasFocus(); }));
    EXPECT_EQ(f.edit()->shownText(), name);
}

TEST(ProjectTitle, AnUndoneRenameShowsAtOnceUnlessTheUserIsTyping)
{
    TitleFixture f;
    f.doc().renameProject(QStringLiteral("Renamed"));
    EXPECT_EQ(f.edit()->text(), QStringLiteral("Renamed"));
    f.doc().undo();
    EXPECT_EQ(f.edit()->text(), QStringLiteral("Old"));
    f.type(QStringLiteral("Typing"));
    f.doc().redo();
    EXPECT_EQ(f.edit()->text(), QStringLiteral("Typing"));
    QTest::keyClick(f.edit(), Qt::Key_Escape);
    EXPECT_EQ(f.edit()->text(), QStringLiteral("Renamed"));
}

TEST(ProjectTitle, ClosingTheProjectWhileTypingEndsTypingAndTakesTheBadge)
{
    TitleFixture f;
    f.type(QStringLiteral("a/b"));
    ASSERT_TRUE(f.title()->badge());
    QPointer<QWidget> badge = f.title()->badge();
    f.app().closeDocument();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the bar drops the title later
    ASSERT_FALSE(f.title());
    EXPECT_FALSE(f.app().typingInField());
    EXPECT_FALSE(badge);
}

TEST(SavedTag, SavingThenSavedAndNotSavedWhileTheWriteFails)
{
    TitleFixture f;
    SavedTag *tag = f.title()->tag();
    EXPECT_EQ(tag->text(), QStringLiteral("Saved"));
    EXPECT_TRUE(tag->showsCheck());
    EXPECT_EQ(tag->toolTip(), QStringLiteral("Every change saves to this computer as you go"));

    f.doc().setMicMuted(true);
    EXPECT_EQ(tag->text(), QStringLiteral("Saving…"));
    EXPECT_FALSE(tag->showsCheck());
    ASSERT_TRUE(test::waitUntil([&] { return !f.doc().saving(); }));
    EXPECT_EQ(tag->text(), QStringLiteral("Saved"));

    // A folder where project.json goes: the write fails, and the tag must not claim it was saved.
    const QString json = f.editor.bundle.file(QStringLiteral("project.json"));
    ASSERT_TRUE(QFile::remove(json));
    ASSERT_TRUE(QDir().mkdir(json));
    f.doc().setMicMuted(false);
    ASSERT_TRUE(test::waitUntil([&] { return !f.doc().saving(); }));
    ASSERT_FALSE(f.doc().saveError().isEmpty());
    EXPECT_EQ(tag->text(), QStringLiteral("Not saved"));
    EXPECT_EQ(tag->textColor(), Theme::danger());
    EXPECT_FALSE(tag->showsCheck());
    EXPECT_EQ(tag->toolTip(), f.doc().saveError());
    ASSERT_TRUE(test::waitUntil([&] { return f.title()->width() == f.title()->sizeHint().width(); }, 3000));

    // The next good write clears it.
    ASSERT_TRUE(QDir().rmdir(json));
    f.doc().setMicMuted(true);
    ASSERT_TRUE(test::waitUntil([&] { return !f.doc().saving(); }));
    EXPECT_EQ(tag->text(), QStringLiteral("Saved"));
    EXPECT_EQ(tag->toolTip(), QStringLiteral("Every change saves to this computer as you go"));
}

} // namespace
