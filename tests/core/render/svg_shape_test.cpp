/*
 * Exercises the path from an SVG file on disk to an accepted, drawn, cached or imported picture.
 * Tests write small documents into a temporary folder and pass their paths to SVGShape, which
 * checks the text and has SVGTrial draw the content in a child process. The upload check,
 * problem(), waits for that trial, while raster() does not, so a test that needs a picture first
 * calls problem() or settle(). Results are kept in process-wide caches: SVGShape's are emptied
 * before each test, SVGTrial's only where a test clears them.
 */
#include "core/render/svg_shape.h"
#include "core/render/svg_trial.h"

#include "core/model/errors.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <optional>

using namespace corvelle;

namespace {

// The 200 by 100 size is the 2:1 aspect that the raster tests count on. Cases that need another
// root element, such as the one with no area, write their own.
const QByteArray head
    = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
      "width=\"200\" height=\"100\">";

// Joins the body in as it stands, without escaping or balancing it, so a case can pass broken
// markup on purpose.
QByteArray svg(const QByteArray &body)
{
    return head + body + "</svg>";
}

class SvgFiles : public ::testing::Test {
protected:
    // The caches are static, so without this a raster count or a remembered failure from one test
    // would show up in the next.
    void SetUp() override { SVGShape::clearCaches(); }

    // Replaces a file of the same name and returns its full path. The QFile goes out of scope on
    // return, which flushes and closes it, so the caller can read or run the file at once. The
    // open is checked with EXPECT because gtest's ASSERT macros need a function that returns void.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    QTemporaryDir m_dir;
};

// Turns the result into plain text so that a failed comparison prints the reason, with "accepted"
// standing for no problem.
std::string text(const std::optional<QString> &problem)
{
    return problem ? problem->toStdString() : std::string("accepted");
}

struct Case {
    const char *name;
    QByteArray bytes;
    // Empty means that the file is to be accepted and drawn; otherwise it is the exact text of the
    // refusal.
    std::optional<QString> problem;
};

} // namespace

TEST_F(SvgFiles, ChecksInOrderWithTheirTexts)
{
    const QByteArray rect = "<rect id=\"r\" width=\"200\" height=\"100\" fill=\"red\"/>";
    const std::optional<QString> ok;
    const QString unreadable = QStringLiteral("unreadable");
    const QString active = QStringLiteral("scripts or images");
    // Accepted cases come first and show what must stay allowed: a plain DOCTYPE, references
    // within the document, a hyperlink and a backslash in ordinary text. The refused ones include
    // spellings that a search for the literal text would miss. In CSS, \75 followed by a space is
    // the letter u, so "\75 rl(" reads as "url("; in XML, &#114; is the letter r, so "u&#114;l("
    // does too. A script counts in capitals or behind a namespace prefix as well.
    const Case cases[] = {
        { "plain", svg(rect), ok },
        { "doctype line",
            "<?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
            "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
                + svg(rect),
            ok },
        { "internal references",
            svg("<defs><linearGradient id=\"g\"><stop offset=\"0\" "
                "stop-color=\"red\"/></linearGradient></defs>"
                "<rect id=\"r\" width=\"10\" height=\"10\" fill=\"url(#g)\" style=\"stroke: url( '#g' )\"/>"
                "<use xlink:href=\"#r\" x=\"20\"/><use href=\"#r\" x=\"40\"/>"),
            ok },
        { "backslash in a label", svg(rect + "<text x=\"1\" y=\"9\">C:\\path\\file</text>"), ok },
        { "hyperlink", svg("<a xlink:href=\"https://example.com/\">" + rect + "</a>"), ok },
        { "external use https", svg(rect + "<use href=\"https://example.com/a.svg#r\"/>"), active },
        { "escaped url in style element", svg("<style>rect { fill: \\75 rl(a.svg#b); }</style>" + rect), active },
        { "escaped url in style attribute", svg("<rect width=\"5\" height=\"5\" style=\"fill: \\75 rl(a.svg)\"/>"),
            active },
        { "not svg", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, '\0'),
            QStringLiteral("not an svg") },
        { "script", svg(rect + "<script>alert(1)</script>"), active },
        { "script in capitals", svg(rect + "<SCRIPT>alert(1)</SCRIPT>"), active },
        { "prefixed script",
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:s=\"http://www.w3.org/2000/svg\" width=\"10\" "
            "height=\"10\"><s:script>x</s:script></svg>",
            active },
        { "foreignObject", svg("<foreignObject width=\"10\" height=\"10\"><p>hi</p></foreignObject>"),
            active },
        { "image", svg("<image href=\"data:image/png;base64,AAAA\" width=\"1\" height=\"1\"/>"), active },
        { "external use href", svg(rect + "<use href=\"other.svg#r\"/>"), active },
        { "external xlink href", svg(rect + "<use xlink:href=\"http://example.com/a.svg#r\"/>"), active },
        { "external url fill", svg("<rect width=\"5\" height=\"5\" fill=\"url(file:///etc/x.svg#g)\"/>"),
            active },
        { "url in style element", svg("<style>rect { fill: url(pattern.svg#p); }</style>" + rect), active },
        { "css import", svg("<style>@import 'theme.css';</style>" + rect), active },
        { "escaped url in style", svg("<rect width=\"5\" height=\"5\" style=\"fill: u&#114;l(a.svg#b)\"/>"),
            active },
        { "stylesheet instruction", "<?xml-stylesheet href=\"x.css\" type=\"text/css\"?>" + svg(rect),
            active },
        { "entity declaration", "<!DOCTYPE svg [<!ENTITY big \"lots\">]>" + svg("<text>&big;</text>"),
            unreadable },
        { "internal subset", "<!DOCTYPE svg [ ]>" + svg(rect), unreadable },
        { "no area", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0\" height=\"0\"/>",
            QStringLiteral("can't be drawn") },
        { "broken xml", svg("<rect width=\"5\""), QStringLiteral("can't be drawn") },
    };
    for (const Case &c : cases) {
        // Each case overwrites the same case.svg, which is why the caches are emptied at the end
        // of the round: a result remembered for that path must not answer for the next content.
        const QString path = write(QStringLiteral("case.svg"), c.bytes);
        EXPECT_EQ(text(SVGShape::problem(path)), text(c.problem)) << c.name;
        // Works without settle() because problem() has just waited for the trial. Upload check and
        // renderer must agree, so a picture exists exactly when no problem was reported.
        EXPECT_EQ(SVGShape::raster(path, 100, 100).has_value(), !c.problem.has_value()) << c.name;
        SVGShape::clearCaches();
    }
    EXPECT_EQ(SVGShape::problem(m_dir.filePath(QStringLiteral("missing.svg"))), unreadable);
    EXPECT_EQ(SVGShape::problem(m_dir.path()), unreadable); // a folder is no file
}

TEST_F(SvgFiles, SizeLimitIsCheckedAtTheBoundary)
{
    const QByteArray body = svg("<rect width=\"200\" height=\"100\"/>");
    // Pads the document to exactly `total` bytes with a trailing XML comment; the 7 is the four
    // characters of "<!--" plus the three of "-->". The drawing stays the same, so size alone
    // decides the result.
    auto padded
        = [&](qint64 total) { return body + "<!--" + QByteArray(total - body.size() - 7, 'x') + "-->"; };
    // The limit itself is already too big: 4,999,999 bytes pass and 5,000,000 are refused.
    EXPECT_EQ(SVGShape::problem(write(QStringLiteral("max.svg"), padded(4'999'999))), std::nullopt);
    EXPECT_EQ(
        SVGShape::problem(write(QStringLiteral("big.svg"), padded(5'000'000))), QStringLiteral("unreadable"));
}

TEST_F(SvgFiles, RasterKeepsAspectCentredAndRoundsSizes)
{
    const QString path
        = write(QStringLiteral("wide.svg"), svg("<rect width=\"200\" height=\"100\" fill=\"#ff0000\"/>"));
    // Without this wait the first raster() could come back empty simply because the trial had not
    // ended yet.
    SVGShape::settle({ path });
    const auto image = SVGShape::raster(path, 100, 100);
    ASSERT_TRUE(image);
    // The image has the full requested size, not that of the drawing. A 200 by 100 picture fits
    // into 100 by 100 at scale 0.5, so it covers 100 by 50 and leaves (100 - 50) / 2 = 25 rows on
    // each side.
    EXPECT_EQ(image->size(), QSize(100, 100));
    EXPECT_EQ(qAlpha(image->pixel(50, 10)), 0); // 25 transparent rows above
    EXPECT_EQ(qAlpha(image->pixel(50, 90)), 0); // and below
    EXPECT_EQ(image->pixel(50, 50), qRgb(255, 0, 0));
    // Sizes are rounded before they are checked: 1.4 becomes 1, which is too small, and 1.5
    // becomes 2, the smallest side taken here.
    EXPECT_FALSE(SVGShape::raster(path, 1.4, 100));
    ASSERT_TRUE(SVGShape::raster(path, 1.5, 100));
    EXPECT_EQ(SVGShape::raster(path, 1.5, 100)->size(), QSize(2, 100));
    // The same rounding applies at the upper end: 8191.4 becomes 8191 and is drawn, 8191.5 becomes
    // 8192 and is refused.
    EXPECT_TRUE(SVGShape::raster(path, 8191.4, 2));
    EXPECT_FALSE(SVGShape::raster(path, 8191.5, 2));
    // NaN compares false with any number, so a plain range test could let it through; it has to be
    // refused as a size.
    EXPECT_FALSE(SVGShape::raster(path, std::nan(""), 20));
}

TEST_F(SvgFiles, CacheEmptiesAtTheFortySecondKey)
{
    const QString path = write(QStringLiteral("s.svg"), svg("<rect width=\"200\" height=\"100\"/>"));
    SVGShape::settle({ path });
    // Widths 10 to 50 at one height make 41 different keys for a single file, so the requested
    // size is part of the key.
    for (int i = 0; i < 41; ++i)
        ASSERT_TRUE(SVGShape::raster(path, 10 + i, 10));
    EXPECT_EQ(SVGShape::cachedRasterCount(), 41);
    // Width 99 is the forty-second key. The cache is emptied as a whole rather than dropping one
    // entry, and then holds just the new raster.
    ASSERT_TRUE(SVGShape::raster(path, 99, 10));
    EXPECT_EQ(SVGShape::cachedRasterCount(), 1);
}

TEST_F(SvgFiles, FailedFileIsRememberedUntilItChanges)
{
    const QString path = write(QStringLiteral("bad.svg"), svg("<script>x</script>"));
    EXPECT_FALSE(SVGShape::raster(path, 50, 50));
    // Asks again for the unchanged file: the answer stays the same, and a failure must not be
    // counted as a cached raster.
    EXPECT_FALSE(SVGShape::raster(path, 50, 50));
    EXPECT_EQ(SVGShape::cachedRasterCount(), 0);
    QThread::msleep(20); // a new modification time as well as a new size
    // Same path, new content. The remembered failure must give way once the file on disk differs,
    // without clearCaches().
    write(QStringLiteral("bad.svg"), svg("<rect width=\"200\" height=\"100\" fill=\"blue\"/>"));
    SVGShape::settle({ path });
    EXPECT_TRUE(SVGShape::raster(path, 50, 50));
}

// Files that pass every check of their text but make librsvg abort the process (a panic on a
// convolution kernel of order 21) or draw for ever (a billion turbulence octaves): their trial fails in
// the child, the upload check refuses them and the renderer leaves them out, while this process lives on.
TEST_F(SvgFiles, FilesThatAbortOrNeverFinishDrawingFailTheirTrial)
{
    QByteArray ones;
    // Builds the 21 * 21 = 441 kernel values that order 21 requires, with a space before each one
    // but the first.
    for (int i = 0; i < 21 * 21; ++i)
        ones += i ? " 1" : "1";
    const QByteArray convolve = svg("<filter id=\"f\"><feConvolveMatrix order=\"21\" kernelMatrix=\"" + ones
        + "\"/></filter><rect width=\"200\" height=\"100\" fill=\"red\" filter=\"url(#f)\"/>");
    const QByteArray turbulence = svg("<filter id=\"t\"><feTurbulence baseFrequency=\"0.9\" "
                                      "numOctaves=\"1000000000\"/></filter><rect width=\"200\" "
                                      "height=\"100\" filter=\"url(#t)\"/>");
    for (const auto &[name, bytes] : { std::pair { "convolve.svg", convolve }, std::pair { "turbulence.svg", turbulence } }) {
        SCOPED_TRACE(name);
        const QString path = write(QString::fromLatin1(name), bytes);
        // The trial's failure gives the same text as a document that can't be drawn, so the caller
        // sees no difference between an abort and a timeout.
        EXPECT_EQ(SVGShape::problem(path), QStringLiteral("can't be drawn"));
        EXPECT_FALSE(SVGShape::raster(path, 100, 100));
        // The verdict belongs to the content: another copy is not tried again.
        const int trials = SVGTrial::trialsStarted();
        const QString copy = write(QStringLiteral("copy-") + QString::fromLatin1(name), bytes);
        // Waits for any trial the copy might start, so that the unchanged count below means none
        // was needed. A failed verdict does not make settle() throw.
        SVGShape::settle({ copy });
        EXPECT_FALSE(SVGShape::raster(copy, 100, 100));
        EXPECT_EQ(SVGTrial::trialsStarted(), trials);
    }
}

// The trial's limit is the helper's own processor time, not the clock: a helper that waited longer than
// that (here for its input, as on a machine busy with other work) still draws the file and passes.
TEST_F(SvgFiles, ATrialSlowedByTheMachineStillPasses)
{
    QProcess helper;
    // Runs the helper directly, without SVGTrial, so the test controls when its input arrives. The
    // helper reads the document from standard input and takes no arguments.
    helper.start(SVGTrial::programPath(), {});
    ASSERT_TRUE(helper.waitForStarted());
    // One second more than the processor limit. A helper blocked on its input uses almost no
    // processor time, so a limit on processor time is not reached, while a wall-clock limit would
    // be.
    QThread::msleep(SVGTrial::cpuSeconds * 1000 + 1000);
    ASSERT_EQ(helper.state(), QProcess::Running);
    helper.write(svg("<rect width=\"200\" height=\"100\"/>"));
    // The end of input tells the helper that the document is complete; without it the helper could
    // go on waiting for more bytes.
    helper.closeWriteChannel();
    ASSERT_TRUE(helper.waitForFinished(30000));
    // NormalExit rules out an end by signal, which is how a helper stopped by its limit would
    // look; code 0 then means that the file was drawn.
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0);
}

// The renderer never waits for a trial: a file not tried yet is left out until it has passed.
TEST_F(SvgFiles, RasterLeavesAFileOutUntilItsTrialPassed)
{
    // Forgets known verdicts and sets the count back, so the file below is certainly untried and
    // the counts can be compared with 1.
    SVGTrial::clear();
    const QString path = write(QStringLiteral("new.svg"), svg("<rect width=\"200\" height=\"100\" fill=\"lime\"/>"));
    // Returns without a picture but starts the trial in the background, which the count on the
    // next line shows.
    EXPECT_FALSE(SVGShape::raster(path, 40, 20));
    EXPECT_EQ(SVGTrial::trialsStarted(), 1);
    SVGShape::settle({ path });
    ASSERT_TRUE(SVGShape::raster(path, 40, 20));
    EXPECT_EQ(SVGShape::raster(path, 40, 20)->pixel(20, 10), qRgb(0, 255, 0));
    // Still 1: settle() waited for the trial that raster() had started instead of starting
    // another, and the later rasters used its verdict.
    EXPECT_EQ(SVGTrial::trialsStarted(), 1);
}

// A checker that is missing or cannot run says nothing about the file: its trial ends `unavailable`
// with the reason, which the upload check hands on as a checker fault, a snapshot or export throws, and
// the renderer leaves the picture out for. A checker that runs and refuses the file is a verdict.
TEST_F(SvgFiles, ACheckerThatCannotRunIsNoVerdictOnTheFile)
{
    // The program path and the verdicts are process-wide. Restoring them in a destructor also
    // covers an early return or an exception, so later tests don't run one of the fake checkers.
    struct RestoreLookup {
        ~RestoreLookup()
        {
            SVGTrial::setProgramPath(std::nullopt);
            SVGTrial::clear();
        }
    } restore;
    const QString plain = write(QStringLiteral("plain"), "not a program\n");
    // Without the execute permission, starting the file fails with "Permission denied".
    QFile::setPermissions(plain, QFile::ReadOwner | QFile::WriteOwner);
    const QString noFormat = write(QStringLiteral("no-format"), "not a program either\n");
    // Executable, but neither a binary nor a script with a #! line, so the system reports "Exec
    // format error".
    QFile::setPermissions(noFormat, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Makes an executable shell script that plays the checker with a chosen way to end.
    const auto script = [&](const char *name, const QByteArray &body) {
        const QString path = write(QString::fromLatin1(name), "#!/bin/sh\n" + body + "\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    const QString checker = QStringLiteral("the SVG checker corvelle-svg-trial ");
    const QString install = QStringLiteral(" (install it with corvelle)");
    // An empty reason marks a real verdict on the file. The table fixes how an ending is read:
    // exit code 1 or a signal refuses the file, while 3 and 127 mean that the checker itself did
    // not get going. The refusing script first reads all its input, so that the sender is not cut
    // off by a closed pipe.
    const struct {
        const char *name;
        QString program;
        SVGTrial::Verdict verdict;
        QString reason;
    } cases[] = {
        { "none found", QString(), SVGTrial::Verdict::unavailable,
            checker + QStringLiteral("is missing beside the program") + install },
        { "not executable", plain, SVGTrial::Verdict::unavailable,
            checker + QStringLiteral("could not be run: Permission denied") + install },
        { "no executable format", noFormat, SVGTrial::Verdict::unavailable,
            checker + QStringLiteral("could not be run: Exec format error") + install },
        { "its own start-up failed", script("start-failed", "exit 3"), SVGTrial::Verdict::unavailable,
            checker + QStringLiteral("could not start") + install },
        { "its libraries did not load", script("no-libraries", "exit 127"), SVGTrial::Verdict::unavailable,
            checker + QStringLiteral("could not start") + install },
        { "it refused the file", script("refuses", "cat > /dev/null; exit 1"), SVGTrial::Verdict::failed, {} },
        { "it was killed while drawing", script("aborts", "kill -ABRT $$"), SVGTrial::Verdict::failed, {} },
    };
    const QByteArray bytes = svg("<circle cx=\"100\" cy=\"50\" r=\"40\"/>");
    const QString path = write(QStringLiteral("circle.svg"), bytes);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round uses the same bytes, so the verdicts must go before the program is switched,
        // or the previous checker's answer would be reused.
        SVGTrial::clear();
        SVGShape::clearCaches();
        SVGTrial::setProgramPath(c.program);
        // Starts as true so that the cases with a verdict show problem() setting it to false, not
        // merely leaving it alone.
        bool checkerFault = true;
        const std::optional<QString> problem = SVGShape::problem(path, &checkerFault);
        EXPECT_EQ(SVGTrial::verdict(bytes, 0), c.verdict);
        EXPECT_EQ(checkerFault, c.verdict == SVGTrial::Verdict::unavailable);
        EXPECT_EQ(text(problem), text(c.reason.isEmpty() ? QStringLiteral("can't be drawn") : c.reason));
        EXPECT_EQ(SVGTrial::unavailableReason(), c.reason);
        EXPECT_FALSE(SVGShape::raster(path, 100, 50));
        if (c.verdict == SVGTrial::Verdict::unavailable) {
            try {
                SVGShape::settle({ path });
                // Reached only if settle() returned although the checker was unavailable.
                ADD_FAILURE() << "settled";
            } catch (const Error &error) {
                EXPECT_EQ(error.message(), c.reason);
            }
        } else {
            // A refused file is a settled matter: settle() has its answer and does not throw.
            EXPECT_NO_THROW(SVGShape::settle({ path }));
        }
    }

    // Once the checker is back, the next upload check tries the file again and takes it.
    SVGTrial::clear();
    SVGTrial::setProgramPath(QString());
    EXPECT_TRUE(SVGShape::problem(path));
    // Nothing is cleared between this line and the check above, so the file is accepted only if
    // the missing checker's result was not kept as a verdict.
    SVGTrial::setProgramPath(std::nullopt);
    EXPECT_EQ(text(SVGShape::problem(path)), "accepted");
}

TEST_F(SvgFiles, ImportCopiesUnderANewName)
{
    const QString source = write(QStringLiteral("pick.svg"), svg("<rect width=\"200\" height=\"100\"/>"));
    QTemporaryDir bundle;
    const QString first = SVGShape::importFile(source, bundle.path());
    // Importing the same source twice must give two files, so that one shape's copy does not
    // replace another's.
    const QString second = SVGShape::importFile(source, bundle.path());
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.startsWith(QStringLiteral("svg/")));
    EXPECT_TRUE(first.endsWith(QStringLiteral(".svg")));
    // "svg/" has 4 characters, a UUID without braces 36 and ".svg" 4, which makes 44. The next
    // line requires the UUID's letters to be upper case.
    EXPECT_EQ(first.size(), 4 + 36 + 4);
    EXPECT_EQ(first.mid(4, 36), first.mid(4, 36).toUpper());
    // The returned name is relative to the bundle. The bundle started empty, so importFile() also
    // has to create the svg folder.
    QFile copy(QDir(bundle.path()).filePath(first));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), svg("<rect width=\"200\" height=\"100\"/>"));
    EXPECT_THROW(SVGShape::importFile(m_dir.filePath(QStringLiteral("gone.svg")), bundle.path()), Error);
}
