#include "app/ui/display_text.h"

#include <gtest/gtest.h>

using namespace corvelle;

// Names from files are drawn on one line in the chips and tiles: control characters become spaces,
// while the joiners and marks that make up characters stay.
TEST(DisplayText, ControlCharactersBecomeSpaces)
{
    struct Case {
        QString text;
        QString shown;
    };
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    for (const Case &c : { Case { QStringLiteral("Tour"), QStringLiteral("Tour") },
             Case { QStringLiteral("A\x01" "B\tC\nD\x7F" "E"), QStringLiteral("A B C D E") },
             Case { QStringLiteral("x\u0085y\u009Fz"), QStringLiteral("x y z") },
             Case { family + QStringLiteral("e\u0301"), family + QStringLiteral("e\u0301") } })
        EXPECT_EQ(ui::oneLine(c.text), c.shown) << c.text.toStdString();
}
