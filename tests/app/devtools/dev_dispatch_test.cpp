/*
 * Tests how the program picks a developer command from its arguments, first by calling the parser
 * and then by running the built program. match() takes the argument list and the set of commands
 * that are available, and returns the command with its parsed values, or nothing, in which case
 * the window opens as usual. The process tests check what the parser can't show: exit codes, which
 * stream a message goes to, and that Qt doesn't take a command's arguments for its own.
 */
#include "app/devtools/dev_arguments.h"
#include "app/devtools/dev_commands.h"

#include "support/corvelle_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

using namespace corvelle;
using namespace corvelle::DevCommands;

namespace {

// The whole set, for tests where no command is held back.
const std::set<Command> kAll{Command::permcheck, Command::resizewin, Command::transcribe, Command::snap,
                             Command::relink,    Command::labedit,   Command::labprobe,   Command::exportFile};

// Expected paths go through the same function as the parsed ones, so the table holds in whatever
// working directory the test runs.
QString abs(const QString &p)
{
    return DevArguments::absolutePath(p);
}

QStringList argv(std::initializer_list<const char *> items)
{
    // The first item stands for the program's own path, as in a real argument list.
    QStringList list{QStringLiteral("/usr/bin/corvelle")};
    for (const char *item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

} // namespace

TEST(DevDispatch, MatchesFlagsInTableOrderAtTheirFirstOccurrence)
{
    struct Case {
        const char *name;
        QStringList args;
        // Empty means that no command was matched.
        std::optional<Invocation> expected;
    };
    // A flag whose arguments are missing or malformed is given up, and the search goes on with the
    // next command in the table, not with a later copy of that flag. In "-export b -export c d"
    // the first -export takes b and the text "-export" as its two paths. An earlier command in the
    // table wins wherever it stands, so -snap beats an -export written before it.
    const Case cases[] = {
        {"no flag", argv({"-open", "x"}), std::nullopt},
        {"flags are case-sensitive whole strings", argv({"-Export", "b", "o", "--export", "b", "o"}), std::nullopt},
        {"permcheck last is skipped, a later export runs", argv({"-export", "b", "out.mp4", "-permcheck"}),
         Export{abs("b"), abs("out.mp4")}},
        {"snap is tested before export", argv({"-export", "b", "o.mp4", "-snap", "b", "dir", "1,2"}),
         Snap{abs("b"), abs("dir"), {1, 2}}},
        {"the argument after the first permcheck is the out file", argv({"-permcheck", "-permcheck", "f"}),
         PermCheck{abs("-permcheck")}},
        {"window id of letters skips resizewin", argv({"-resizewin", "abc", "out"}), std::nullopt},
        {"window id past 32 bits skips resizewin", argv({"-resizewin", "4294967296", "out"}), std::nullopt},
        {"largest window id", argv({"-resizewin", "+4294967295", "out"}), ResizeWindow{4294967295u, abs("out")}},
        {"minus only before zeros", argv({"-resizewin", "-00", "out"}), ResizeWindow{0, abs("out")}},
        {"negative window id", argv({"-resizewin", "-1", "out"}), std::nullopt},
        {"window id with a space", argv({"-resizewin", " 1", "out"}), std::nullopt},
        {"two commas give an empty time list", argv({"-snap", "b", "dir", ",,"}), Snap{abs("b"), abs("dir"), {}}},
        {"unparsable times are dropped", argv({"-snap", "b", "/d", "1.5,x, 2,0x1p3"}),
         Snap{abs("b"), QStringLiteral("/d"), {1.5, 8}}},
        {"labedit with only a bundle is skipped", argv({"-labedit", "b"}), std::nullopt},
        {"labedit takes every later argument", argv({"-labedit", "b", "cut:1:2", "-export", "b2", "o"}),
         LabEdit{abs("b"), {"cut:1:2", "-export", "b2", "o"}}},
        {"labprobe with a step that is not a number is skipped", argv({"-labprobe", "b", "0", "10", "x"}),
         std::nullopt},
        {"labprobe runs", argv({"-labprobe", "b", "0", "10", "0.5"}), LabProbe{abs("b"), 0, 10, 0.5}},
        {"labprobe rejects leading space", argv({"-labprobe", "b", " 0", "10", "0.5"}), std::nullopt},
        {"transcribe without out file", argv({"-transcribe", "a.wav"}), Transcribe{abs("a.wav"), std::nullopt}},
        {"transcribe with out file", argv({"-transcribe", "a.wav", "/t/o.txt"}),
         Transcribe{abs("a.wav"), QStringLiteral("/t/o.txt")}},
        {"relink", argv({"-relink", "b"}), std::nullopt},
        {"a later repeat of a given-up flag is not looked at", argv({"-relink", "b", "m", "-export"}),
         Relink{abs("b"), abs("m")}},
        {"only the first occurrence counts", argv({"-export", "b", "-export", "c", "d"}),
         Export{abs("b"), abs("-export")}},
    };
    for (const Case &c : cases) {
        // Numbers are strict. 4294967295 is the largest 32-bit window id, and one more gives the
        // command up. In the time list, "x" and " 2" are dropped, the second for its leading
        // space, while 0x1p3 is hexadecimal for 1 * 2^3 = 8.
        const auto got = match(c.args, kAll);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(DevDispatch, CommandsNotBuiltAreGivenUp)
{
    const auto args = argv({"-permcheck", "out", "-export", "b", "o"});
    // -permcheck has its argument and would win, but it isn't in the set, so the search passes on
    // to -export.
    EXPECT_EQ(match(args, {Command::exportFile}), std::optional<Invocation>(Export{abs("b"), abs("o")}));
    EXPECT_EQ(match(args, {}), std::nullopt);
}

TEST(DevArguments, NumbersAndShortestForm)
{
    // Hexadecimal 1.8 is 1.5, and p1 doubles it to 3.
    EXPECT_EQ(DevArguments::parseDouble("0x1.8p1"), 3.0);
    EXPECT_TRUE(std::isinf(*DevArguments::parseDouble("inf")));
    EXPECT_TRUE(std::isnan(*DevArguments::parseDouble("nan")));
    EXPECT_EQ(DevArguments::parseDouble("-2.5e1"), -25.0);
    // The whole text must be a number: spaces on either side, a comma, a trailing unit and a lone
    // sign are refused.
    for (const char *bad : {"", " 1", "1 ", "1,5", "1.5s", "abc", "+"})
        EXPECT_EQ(DevArguments::parseDouble(QString::fromUtf8(bad)), std::nullopt) << bad;

    struct Case {
        double value;
        const char *text;
    };
    // Uses the fewest digits that read back as the same double, hence the long tail of 0.1 + 0.2.
    // Whole numbers get ".0", and the exponent form starts at 1e16 and below 0.0001.
    for (const Case c : {Case{15, "15.0"}, Case{2.5, "2.5"}, Case{-1, "-1.0"}, Case{0, "0.0"}, Case{0.1 + 0.2, "0.30000000000000004"},
                         Case{1e16, "1e+16"}, Case{1e-5, "1e-05"}, Case{0.0001, "0.0001"}, Case{1728, "1728.0"}})
        EXPECT_EQ(DevArguments::shortest(c.value), QString::fromUtf8(c.text)) << c.text;
}

TEST(DevDispatch, WithoutACommandTheApplicationStarts)
{
    // The window shot ends the run once it has saved the main window.
    QTemporaryDir shots;
    QProcess process;
    process.start(QStringLiteral(CORVELLE_BINARY_DIR "/bin/corvelle"),
                  {QStringLiteral("-windowshot"), shots.path(), QStringLiteral("0.5")});
    // A run that never ends by itself stops the test here, before its exit state is read.
    ASSERT_TRUE(process.waitForFinished(60000));
    // Checked before the exit code, which means something just after a normal exit.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("windowshot ") + shots.path() + QStringLiteral("/00-main.png 1680x1020")))
        << out.toStdString();
}

TEST(DevDispatch, AWindowShotThatCannotBeSavedExitsOne)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a-file"));
    // An ordinary file stands where the shots folder should be, so no picture can be created
    // beneath it. The temporary QFile closes at the end of the statement.
    QFile(file).open(QIODevice::WriteOnly);
    const test::CorvelleRun run = test::runCorvelle({QStringLiteral("-windowshot"), file, QStringLiteral("0.5")}, 60000);
    EXPECT_EQ(run.status, 1);
    // Standard output holds the line for a saved shot alone; the failure goes to standard error.
    EXPECT_FALSE(run.out.contains(QStringLiteral("windowshot "))) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("[windowshot] Couldn't save “") + file + QStringLiteral("/00-main.png”: ")))
        << run.err.toStdString();
}

TEST(DevDispatch, ArgumentsAfterAFlagAreNeverTakenAsQtOptions)
{
    // Qt would stop at startup if it took "-platform nowhere" as its own option, since there is no
    // such platform. The message from labedit about the bundle it can't use shows that the words
    // reached the command instead.
    const test::CorvelleRun run = test::runCorvelle(
        {QStringLiteral("-labedit"), QStringLiteral("/nonexistent.corvelle"), QStringLiteral("-platform"), QStringLiteral("nowhere")});
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("labedit failed: "))) << run.out.toStdString();
}
