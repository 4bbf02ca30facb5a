/*
 * Drives the colour row and its editor through a binding that writes into the fixture, and through
 * the stored list of custom colours. Text or hue changes stay inside the editor until
 * addCustomColor stores and selects the colour, while a click on a swatch selects at once. The
 * custom list and the request to open the editor are shared by all rows, so the fixture clears
 * both around each test that uses it.
 */
#include "app/ui/color_swatch_row.h"
#include "app/ui/styled_button.h"

#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSettings>
#include <QTimer>

namespace corvelle {
namespace {

struct SwatchFixture : ::testing::Test {
    RGBA selected = RGBA::fromHex(QStringLiteral("#1B1B22"), 1);
    int writes = 0;

    // Both the settings key and the open request outlive a row. Clearing them before as well as
    // after a test keeps out leftovers from an earlier run that stopped halfway.
    void SetUp() override
    {
        QSettings().remove(ColorSwatchRow::defaultsKey);
        ColorSwatchRow::setOpenEditorOnNextAppear(false);
    }
    void TearDown() override
    {
        QSettings().remove(ColorSwatchRow::defaultsKey);
        ColorSwatchRow::setOpenEditorOnNextAppear(false);
    }
    // The row starts with two fixed swatches, so swatches() counts below are 2 plus the valid
    // custom ones. The binding captures this fixture, so a row must not outlive it.
    std::unique_ptr<ColorSwatchRow> makeRow(std::optional<QString> label = std::nullopt)
    {
        return std::make_unique<ColorSwatchRow>(QList<RGBA> { RGBA::fromHex(QStringLiteral("#7B61FF"), 1),
                                                    RGBA::fromHex(QStringLiteral("#FFFFFF"), 1) },
            Binding<RGBA> { [this] { return selected; },
                [this](const RGBA &c) {
                    selected = c;
                    // Counting the writes shows when an action reached the selection, even if it
                    // wrote the same colour again.
                    ++writes;
                },
                QString() },
            label);
    }
};

TEST(ColorSwatchRowParse, AcceptsSixDigitsAfterTrimmingAndOneHash)
{
    struct Case {
        const char *text;
        const char *hex; // nullptr: refused
    };
    // Spaces and tabs at the ends are trimmed but a newline is not, so "#3B2F7A\n" is refused.
    // Eight digits are refused too: the alpha of an accepted colour is fixed at 1.
    const Case cases[] = {
        { " #3b2f7a ", "#3B2F7A" },
        { "\t3B2F7A\t", "#3B2F7A" },
        { "3B2F7A", "#3B2F7A" },
        { "#FFF", nullptr },
        { "##3B2F7A", nullptr },
        { "#3B2F7A80", nullptr },
        { "3B2F7G", nullptr },
        { "#3B2F7A\n", nullptr },
        { "0x3B2F", nullptr },
        { "", nullptr },
    };
    for (const Case &c : cases) {
        const std::optional<RGBA> parsed = ColorSwatchRow::parseHex(QString::fromUtf8(c.text));
        if (c.hex) {
            ASSERT_TRUE(parsed.has_value()) << c.text;
            EXPECT_EQ(parsed->hex(), QString::fromUtf8(c.hex));
            EXPECT_EQ(parsed->a, 1);
        } else {
            EXPECT_FALSE(parsed.has_value()) << c.text;
        }
    }
}

TEST_F(SwatchFixture, AddStoresUpperCaseSelectsAndCloses)
{
    auto row = makeRow();
    row->toggleEditor();
    ASSERT_TRUE(row->adding());
    row->setHex(QStringLiteral(" #3b2f7a "));
    row->addCustomColor();
    EXPECT_EQ(ColorSwatchRow::savedCustomColors(), QStringList { QStringLiteral("#3B2F7A") });
    EXPECT_EQ(selected.hex(), QStringLiteral("#3B2F7A"));
    EXPECT_FALSE(row->adding());
    EXPECT_EQ(row->swatches().size(), 3);
}

TEST_F(SwatchFixture, ANinthColourDropsTheOldestAndReAddedWhiteMovesToTheEnd)
{
    // Fills the list to its limit with #000001 to #000008, so the ninth colour pushes out #000001.
    QStringList eight;
    for (int i = 1; i <= 8; ++i)
        eight.append(QStringLiteral("#0000%1").arg(i, 2, 10, QLatin1Char('0')));
    ColorSwatchRow::saveCustomColors(eight);
    auto row = makeRow();
    row->setHex(QStringLiteral("#ABCDEF"));
    row->addCustomColor();
    QStringList expected = eight.mid(1);
    expected.append(QStringLiteral("#ABCDEF"));
    EXPECT_EQ(ColorSwatchRow::savedCustomColors(), expected);

    // The list is replaced while the row is alive, so the add below must build on what is stored
    // now and not on a stale copy. Re-adding white must leave one entry, at the end, although it
    // is typed in lower case and is also a fixed swatch.
    ColorSwatchRow::saveCustomColors(
        { QStringLiteral("#111111"), QStringLiteral("#FFFFFF"), QStringLiteral("#222222") });
    row->setHex(QStringLiteral("ffffff"));
    row->addCustomColor();
    EXPECT_EQ(ColorSwatchRow::savedCustomColors(),
        (QStringList { QStringLiteral("#111111"), QStringLiteral("#222222"), QStringLiteral("#FFFFFF") }));
}

TEST_F(SwatchFixture, BadStoredEntriesAreSkippedButKeptAndOtherTypesReadEmpty)
{
    ColorSwatchRow::saveCustomColors({ QStringLiteral("#12345"), QStringLiteral("#00FF00") });
    auto row = makeRow();
    const QList<RGBA> swatches = row->swatches();
    // Two fixed swatches and the one readable entry; "#12345" has five digits and is not drawn,
    // yet custom() still counts it.
    ASSERT_EQ(swatches.size(), 3);
    EXPECT_EQ(swatches.last().hex(), QStringLiteral("#00FF00"));
    EXPECT_EQ(row->custom().size(), 2);

    // QVariant can turn a lone string into a one-item list, so an empty result here depends on the
    // stored type being checked.
    QSettings().setValue(ColorSwatchRow::defaultsKey, QStringLiteral("#00FF00"));
    EXPECT_TRUE(ColorSwatchRow::savedCustomColors().isEmpty());
    QSettings().setValue(ColorSwatchRow::defaultsKey, 7);
    EXPECT_TRUE(ColorSwatchRow::savedCustomColors().isEmpty());
}

TEST_F(SwatchFixture, BadHexShowsTheMessageAndDisablesAdd)
{
    auto row = makeRow();
    row->toggleEditor();
    ColorSwatchEditor *editor = row->editor();
    EXPECT_FALSE(editor->showsMessage());
    EXPECT_TRUE(editor->addButton()->isEnabled());
    // Taken while the editor is open without a message, so the later comparison shows that the
    // message adds height.
    const int openHeight = editor->sizeHint().height();
    row->setHex(QStringLiteral("#FFF"));
    EXPECT_TRUE(editor->showsMessage());
    EXPECT_FALSE(editor->addButton()->isEnabled());
    EXPECT_GT(editor->sizeHint().height(), openHeight);
    // Called directly, past the disabled button: the add itself must refuse bad text.
    row->addCustomColor();
    EXPECT_TRUE(ColorSwatchRow::savedCustomColors().isEmpty());
    EXPECT_EQ(writes, 0);
}

TEST_F(SwatchFixture, HueBarMiddleAndGreysKeepTheRememberedHue)
{
    EXPECT_DOUBLE_EQ(ColorSwatchEditor::hueAt(100, 200), 0.5);
    EXPECT_DOUBLE_EQ(ColorSwatchEditor::hueAt(0, 200), 0);
    // 300 / 200 is 1.5, held at 1 when a drag runs past the bar's end.
    EXPECT_DOUBLE_EQ(ColorSwatchEditor::hueAt(300, 200), 1);

    auto row = makeRow();
    row->setHex(QStringLiteral("#A0A0A0"));
    // A grey has no hue of its own, so the editor reports the remembered one, 0.7 at the start.
    EXPECT_DOUBLE_EQ(row->editorHSB().hue, 0.7);
    row->setEditorColor(0.5, 1, 1);
    EXPECT_EQ(row->hex(), QStringLiteral("#00FFFF"));
    EXPECT_DOUBLE_EQ(row->hueMemory(), 0.5);
    // Saturation 0 makes a grey; without the memory the hue would be lost here and the picker
    // would jump.
    row->setEditorColor(row->editorHSB().hue, 0, 0.5); // the square's left edge
    EXPECT_DOUBLE_EQ(row->editorHSB().hue, 0.5);
    EXPECT_EQ(writes, 0);
}

TEST_F(SwatchFixture, FirstOpenShowsTheInitialColourAndASwatchClickWritesAtOnce)
{
    auto row = makeRow();
    // The row has no layout to size it, so it takes its preferred size before its rectangles serve
    // as click targets.
    row->resize(row->sizeHint());
    row->toggleEditor();
    // The editor starts from #7B61FF and not from the selected #1B1B22.
    EXPECT_EQ(row->hex(), QStringLiteral("#7B61FF"));
    EXPECT_EQ(row->editor()->hexField()->text(), QStringLiteral("#7B61FF"));
    test::click(*row, row->swatchRect(1).center().toPoint());
    EXPECT_EQ(selected.hex(), QStringLiteral("#FFFFFF"));
    EXPECT_TRUE(row->adding());
    EXPECT_EQ(row->hex(), QStringLiteral("#7B61FF"));
    test::click(*row, row->plusRect().center().toPoint());
    EXPECT_FALSE(row->adding());
    EXPECT_DOUBLE_EQ(row->swatchRect(0).left(), 4);
}

TEST_F(SwatchFixture, AnOpenRequestGoesToTheTopMostRowShownInOneTurn)
{
    QWidget window;
    window.resize(300, 400);
    auto lower = makeRow();
    auto upper = makeRow();
    lower->setParent(&window);
    upper->setParent(&window);
    lower->move(0, 200);
    upper->move(0, 40);
    ColorSwatchRow::setOpenEditorOnNextAppear(true);
    window.show();
    // Nothing opens during show() itself. The choice waits until both rows have appeared;
    // otherwise the first one shown could take the request wherever it stands.
    EXPECT_FALSE(upper->adding());
    EXPECT_TRUE(test::waitUntil([&] { return upper->adding(); }));
    EXPECT_FALSE(lower->adding());
    EXPECT_FALSE(ColorSwatchRow::openEditorOnNextAppear());
    // Shown anew, a row starts closed.
    upper->hide();
    upper->show();
    EXPECT_FALSE(upper->adding());
    // A parent deletes its children, so the rows leave the window and the unique_ptrs remain their
    // only owners.
    lower->setParent(nullptr);
    upper->setParent(nullptr);
}

} // namespace
} // namespace corvelle
