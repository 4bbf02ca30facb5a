// The audio card's body and the style picker on real documents: which rows show for the main
// recording's files, the writes and the busy state; the picker's faces, arming and SVG upload through
// an injected chooser with the real checks.
#include "app/editor/audio_card_content.h"
#include "app/editor/edit_card_view.h"
#include "app/editor/style_picker.h"
#include "app/state/produce_ui.h"
#include "app/ui/slider_row.h"
#include "app/ui/styled_button.h"
#include "app/ui/toggle_row.h"
#include "app/ui/accent_switch.h"
#include "core/render/svg_shape.h"
#include "core/render/svg_trial.h"

#include "editor_fixture.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace corvelle {
namespace {

using test::EditorFixture;

// Flattens the shown rows into text that can be compared: a label gives its text, a toggle its
// title, and a slider the fixed word Volume. A row of another type adds no entry.
QStringList rowTexts(const AudioCardContent &card)
{
    QStringList texts;
    for (QWidget *row : card.shownRows()) {
        if (auto *label = qobject_cast<QLabel *>(row))
            texts << label->text();
        else if (auto *toggle = qobject_cast<ToggleRow *>(row))
            texts << toggle->title();
        else if (qobject_cast<SliderRow *>(row))
            texts << QStringLiteral("Volume");
    }
    return texts;
}

// Restores the process-wide flag whatever the test does.
struct ForceAllRows {
    // The destructor sets the flag to false rather than to the value found here, so two of these
    // must not be nested: the inner one would switch the forcing off for the outer one.
    explicit ForceAllRows(bool on) { AudioCardContent::setForceAllRows(on); }
    ~ForceAllRows() { AudioCardContent::setForceAllRows(false); }
};

// Builds a fresh project and card for each case and compares the whole row list, so a surplus row
// fails just as a missing one does.
TEST(AudioCard, SectionsFollowTheFirstRecordingsFiles)
{
    const QStringList mic = { "MICROPHONE", "Volume", "Reduce noise", "Mute" };
    const QStringList system = { "SYSTEM AUDIO", "Volume", "Mute" };
    const QStringList none = { "This recording has no audio." };
    struct Case {
        const char *name;
        std::function<void(Project &)> adjust;
        bool force;
        QStringList rows;
    };
    const QList<Case> cases = {
        { "mic only", [](Project &p) { p.clips[0].micFile = "mic.m4a"; }, false, mic },
        { "system only", [](Project &p) { p.clips[0].systemAudioFile = "system.m4a"; }, false, system },
        { "neither", [](Project &) {}, false, none },
        { "no recordings", [](Project &p) { p.clips.clear(); }, false, none },
        { "a later recording's mic does not count",
            [](Project &p) {
                // The copy is taken before the first clip gets its system audio, so the second
                // clip has just a microphone and the first just system audio. Seeing the system
                // rows alone shows that the second clip is ignored.
                Clip second = p.clips[0];
                second.id = QUuid::createUuid();
                second.micFile = "mic2.m4a";
                p.clips[0].systemAudioFile = "system.m4a";
                p.clips.append(second);
            },
            false, system },
        { "forced on a silent recording", [](Project &) {}, true, mic + system },
    };
    for (const Case &c : cases) {
        // Declared before the card so that the flag is already set when the card is built. It is
        // also destroyed after the card, at the end of each turn, so the next case starts
        // unforced.
        ForceAllRows force(c.force);
        EditorFixture f(30, c.adjust);
        AudioCardContent card(*f.app);
        EXPECT_EQ(rowTexts(card), c.rows) << c.name;
    }
}

TEST(AudioCard, ControlsShowAndWriteTheAudioSettings)
{
    EditorFixture f(30, [](Project &p) {
        p.clips[0].micFile = "mic.m4a";
        p.clips[0].systemAudioFile = "system.m4a";
        // In doubles 0.29 * 100 comes to 28.999999999999996, so plain truncation would show 28%.
        // The expected 29% needs that error absorbed on the way, while 73.6 must still be cut to
        // 73% and not rounded up.
        p.audio.systemVolume = 0.29;
        p.audio.systemMuted = true;
    });
    AudioCardContent card(*f.app);
    EXPECT_EQ(card.micVolume()->value(), 100);
    EXPECT_EQ(AudioCardContent::percentText(card.micVolume()->value()), "100%");
    EXPECT_EQ(AudioCardContent::percentText(card.systemVolume()->value()), "29%");
    EXPECT_EQ(AudioCardContent::percentText(73.6), "73%");
    EXPECT_TRUE(card.systemMute()->isOn());
    EXPECT_FALSE(card.micMute()->isOn());

    // A drag writes on every step and is one undo step; the range stops at 200, stored as 2.0.
    const qsizetype steps = f.doc().undoCount();
    // Two writes stand for one drag. The second asks for 250, which the slider's range holds at
    // 200, and the step count is compared with the count taken before the first write.
    card.micVolume()->setValue(150);
    card.micVolume()->setValue(250);
    EXPECT_DOUBLE_EQ(f.doc().project().audio.micVolume, 2.0);
    EXPECT_EQ(f.doc().undoCount(), steps + 1);
    card.micMute()->toggle()->click();
    card.systemMute()->toggle()->click();
    EXPECT_TRUE(f.doc().project().audio.micMuted);
    EXPECT_FALSE(f.doc().project().audio.systemMuted);

    // An undo shows in place, in the same widgets.
    SliderRow *slider = card.micVolume();
    // Three steps were made since the card was built: the drag, the microphone mute and the system
    // mute. Undoing runs backwards through them, so it takes all three to bring the volume back to
    // 100.
    f.doc().undo();
    f.doc().undo();
    f.doc().undo();
    // The same pointer as before the undos shows that the card updates its rows and does not
    // replace them, which would end a drag in progress.
    EXPECT_EQ(card.micVolume(), slider);
    EXPECT_EQ(card.micVolume()->value(), 100);
    EXPECT_FALSE(card.micMute()->isOn());
}

TEST(AudioCard, BusyNoiseReductionRewordsAndDisablesItsSwitch)
{
    EditorFixture f(30, [](Project &p) { p.clips[0].micFile = "mic.m4a"; });
    {
        // The inner braces end the file's life here, which flushes and closes it, so its bytes are
        // on disk before the click below starts the pass.
        QFile mic(f.bundle.file("mic.m4a"));
        ASSERT_TRUE(mic.open(QIODevice::WriteOnly));
        mic.write("not audio"); // the pass fails quickly on it
    }
    AudioCardContent card(*f.app);
    ToggleRow *noise = card.noiseReduction();
    EXPECT_EQ(noise->subtitle(), QStringLiteral("Voice isolation, on this computer"));
    noise->toggle()->click();
    // The flag must be up as soon as the click returns. This check is fatal because the next
    // expectations describe the busy state and mean nothing without it.
    ASSERT_TRUE(f.doc().noiseReductionBusy());
    EXPECT_EQ(noise->subtitle(), QStringLiteral("Processing with voice isolation…"));
    EXPECT_FALSE(noise->isEnabled());
    // The busy state belongs to the noise switch; the other microphone controls stay usable while
    // the pass runs.
    EXPECT_TRUE(card.micMute()->isEnabled());
    // The pass ends in its own time, so the test waits for the flag to drop rather than for a
    // fixed delay. The switch must then be usable again for another try.
    ASSERT_TRUE(test::waitUntil([&] { return !f.doc().noiseReductionBusy(); }));
    EXPECT_EQ(noise->subtitle(), QStringLiteral("Voice isolation, on this computer"));
    EXPECT_TRUE(noise->isEnabled());
    EXPECT_FALSE(noise->isOn()); // the failed pass left it off
}

TEST(AudioCard, IsTheAudioSelectionsCardBody)
{
    EditorFixture f(30, [](Project &p) { p.clips[0].micFile = "mic.m4a"; });
    EditCardView card(*f.app);
    card.setSelection(TimelineSelection::audio());
    auto *body = card.body()->findChild<AudioCardContent *>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(card.bodyTexts().first(), QStringLiteral("MICROPHONE"));
    // The change goes through the document and not through the switch, so the body has to pick it
    // up from there to show it.
    f.doc().setMicMuted(true);
    EXPECT_EQ(card.body()->findChild<AudioCardContent *>(), body); // refreshed, not rebuilt
    EXPECT_TRUE(body->micMute()->isOn());
}

// The picker.

QStringList titles(const StylePicker &picker)
{
    // Collects shown buttons in the order the picker reports them. Hidden ones leave no gap, so
    // comparing the list also checks which actions are on the current face.
    QStringList out;
    for (StyledButton *button : picker.shownButtons())
        out << button->label().title;
    return out;
}

// Finds the first shown button with exactly this title, or null. Callers click the result
// directly, so the title must be on the face that is showing at that moment.
StyledButton *button(const StylePicker &picker, const QString &title)
{
    for (StyledButton *b : picker.shownButtons()) {
        if (b->label().title == title)
            return b;
    }
    return nullptr;
}

// Replaces the picker's static file chooser with a scripted one while it lives. It must be gone
// before the AppState it points to, so tests declare it after the editor fixture.
struct ChooserFixture {
    QTemporaryDir dir;
    QStringList chosen; // what the next calls return, in order
    // One entry per time the chooser was asked, holding the error flag at that moment. Its length
    // therefore also tells how often the picker asked.
    QList<bool> errorWhenAsked;
    AppState *app = nullptr;

    explicit ChooserFixture(AppState &state)
        : app(&state)
    {
        // The lambda keeps a pointer to this object, so the object must stay where it is until the
        // destructor removes the chooser again. Otherwise a later pick would call into a dead
        // fixture.
        StylePicker::setFileChooser([this](QWidget *) {
            errorWhenAsked << app->ui().svgError();
            // Each call uses up one queued path. Once the queue is empty the answer is that of a
            // cancelled dialog, so a test that wants a cancel queues nothing.
            return chosen.isEmpty() ? QString() : chosen.takeFirst();
        });
    }
    ~ChooserFixture() { StylePicker::setFileChooser({}); }

    QString file(const QString &name, const QByteArray &bytes)
    {
        // The file goes into a temporary folder of its own, outside the project bundle, and is
        // closed when this function returns. A picker can then read it whole and has to copy it to
        // keep it.
        const QString path = dir.filePath(name);
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return path;
    }
};

// The smallest sound drawing the tests need. It is compared byte for byte with the stored copy,
// and serves as the base of the oversized case.
const QByteArray validSVG = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="12"><rect width="20" height="12" fill="#f00"/></svg>)";

TEST(StylePicker, ListsTheToolsStylesAndArmsTheChosenOne)
{
    TextStyleDef plain;
    plain.id = QUuid::createUuid();
    plain.name = "Plain";
    // A copy of the first style with its own id and name, so the two differ in nothing else and
    // the armed id tells which one was picked.
    TextStyleDef bold = plain;
    bold.id = QUuid::createUuid();
    bold.name = "Bold";
    ShapeStyleDef ring;
    ring.id = QUuid::createUuid();
    ring.name = "Ring";
    ring.shape = ShapeKind::circle;
    EditorFixture f(30, [&](Project &p) {
        p.edits.textStyles = { plain, bold };
        p.edits.shapeStyles = { ring };
    });
    StylePicker picker(*f.app);
    ProduceUI &ui = f.app->ui();
    struct Case {
        // No value means the picker is closed. It still lists the text styles then, as the first
        // case expects.
        std::optional<CalloutTool> open;
        QStringList titles;
    };
    for (const Case &c : {
             Case { std::nullopt, { "Plain", "Bold", "Edit styles" } },
             Case { CalloutTool::text, { "Plain", "Bold", "Edit styles" } },
             Case { CalloutTool::shape, { "Ring", "Edit styles", "Upload SVG" } },
         }) {
        ui.setStylePicker(c.open);
        EXPECT_EQ(titles(picker), c.titles);
    }
    // No styles: only the actions. The list follows the project in place.
    f.doc().editEdits(std::nullopt, [](Edits &e) { e.shapeStyles.clear(); });
    // The picker is still on the shape tool from the last turn of the loop, so emptying the shape
    // styles leaves its two actions.
    EXPECT_EQ(titles(picker), QStringList({ "Edit styles", "Upload SVG" }));

    // A text style while the picker is closed arms a text callout.
    ui.setStylePicker(std::nullopt);
    ui.setSvgError(false);
    button(picker, "Bold")->click();
    ASSERT_TRUE(ui.pending());
    EXPECT_EQ(*ui.pending(), (PendingCallout { CalloutTool::text, bold.id, std::nullopt }));
    EXPECT_FALSE(ui.stylePicker());

    // Starting on another tab makes the switch to the overlays tab visible in the check below.
    f.app->setInspectorTab(InspectorTab::layout);
    ui.setStylePicker(CalloutTool::text);
    button(picker, "Edit styles")->click();
    EXPECT_EQ(f.app->inspectorTab(), InspectorTab::overlays);
    EXPECT_FALSE(ui.stylePicker());
}

TEST(StylePicker, UploadArmsAShapeWithTheCopiedFile)
{
    struct Case {
        const char *name;
        bool hasStyles;
    };
    for (const Case &c : { Case { "no shape styles", false }, Case { "with shape styles", true } }) {
        EditorFixture f(30, [&](Project &p) {
            if (!c.hasStyles)
                p.edits.shapeStyles.clear();
        });
        // Installed before the picker is used and destroyed after it, so there is a scripted
        // answer throughout the picker's life.
        ChooserFixture chooser(*f.app);
        StylePicker picker(*f.app);
        ProduceUI &ui = f.app->ui();
        ui.setStylePicker(CalloutTool::shape);
        // Taken before the upload, to show afterwards that arming changes pending state in the UI
        // and leaves the project itself as it was.
        const Project before = f.doc().project();
        chooser.chosen << chooser.file("logo.svg", validSVG);
        button(picker, "Upload SVG")->click();

        ASSERT_TRUE(ui.pending()) << c.name;
        const PendingCallout pending = *ui.pending();
        EXPECT_EQ(pending.tool, CalloutTool::shape);
        ASSERT_TRUE(pending.svgFile);
        // The stored path is relative to the bundle: the folder svg/, then 36 upper-case hex
        // digits and hyphens, the length of a UUID without braces. The user's own file name,
        // logo.svg, does not survive.
        EXPECT_TRUE(QRegularExpression("^svg/[0-9A-F-]{36}\\.svg$").match(*pending.svgFile).hasMatch()) << pending.svgFile->toStdString();
        QFile copy(QDir(f.bundle.bundle.url).filePath(*pending.svgFile));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), validSVG);
        // With shape styles the first one is armed. Without any, the callout still needs a style
        // id that is not null.
        if (c.hasStyles)
            EXPECT_EQ(pending.styleID, before.edits.shapeStyles.first().id);
        else
            EXPECT_FALSE(pending.styleID.isNull());
        EXPECT_FALSE(ui.stylePicker()) << c.name;
        EXPECT_EQ(f.doc().project(), before); // the callout only comes when the preview places it
    }
}

// A refused file shows the fixed advice; a file refused because the SVG checker could not run shows
// what to mend instead, since the file is not at fault.
TEST(StylePicker, RefusedFilesShowTheErrorFaceAndChangeNothingElse)
{
    const QString advice = QStringLiteral("It may have scripts or images inside. Save it as a plain SVG and try again.");
    struct Case {
        const char *name;
        QByteArray bytes;
        bool checkerHidden;
        QString text;
    };
    // The capital SCRIPT tag must be caught although its case differs. The large file is a sound
    // drawing padded with spaces to exactly 5,000,000 bytes; white space after the root element is
    // legal XML, so its size is what gets it refused.
    const QList<Case> cases = {
        { "script in upper case", R"(<svg xmlns="http://www.w3.org/2000/svg"><SCRIPT>alert(1)</SCRIPT></svg>)", false, advice },
        { "not an svg", "just some notes", false, advice },
        { "5,000,000 bytes", validSVG + QByteArray(5'000'000 - validSVG.size(), ' '), false, advice },
        { "a sound file without its checker", validSVG, true,
            QStringLiteral("The SVG checker corvelle-svg-trial is missing beside the program (install it with corvelle).") },
    };
    for (const Case &c : cases) {
        EditorFixture f;
        ChooserFixture chooser(*f.app);
        StylePicker picker(*f.app);
        ProduceUI &ui = f.app->ui();
        // A text callout is armed and the picker is open on shapes beforehand, so a refusal that
        // disarmed the one or closed the other would show.
        const PendingCallout armed { CalloutTool::text, QUuid::createUuid(), std::nullopt };
        ui.setPending(armed);
        ui.setStylePicker(CalloutTool::shape);
        const Project before = f.doc().project();
        chooser.chosen << chooser.file("bad.svg", c.bytes);
        SVGTrial::clear();
        if (c.checkerHidden)
            SVGTrial::setProgramPath(QString());
        picker.uploadSVG();
        // The program path is static and would leak into later tests, so it goes back to its
        // default before any expectation runs.
        SVGTrial::setProgramPath(std::nullopt);
        SVGTrial::clear();
        EXPECT_TRUE(ui.svgError()) << c.name;
        EXPECT_TRUE(picker.showsErrorFace()) << c.name;
        EXPECT_EQ(picker.errorText(), c.text) << c.name;
        EXPECT_EQ(ui.stylePicker(), CalloutTool::shape);
        EXPECT_EQ(ui.pending(), armed);
        EXPECT_EQ(f.doc().project(), before);
        // Not even an empty folder may be left in the bundle, so the refusal has to come before
        // the folder is made.
        EXPECT_FALSE(QDir(f.bundle.bundle.url).exists(SVGShape::folder)) << c.name;
        EXPECT_EQ(titles(picker), QStringList { "Choose another file" });
    }
}

TEST(StylePicker, ChooseAnotherFileClearsTheErrorBeforeAsking)
{
    EditorFixture f;
    ChooserFixture chooser(*f.app);
    StylePicker picker(*f.app);
    ProduceUI &ui = f.app->ui();
    ui.setStylePicker(CalloutTool::shape);
    // The flag is set directly, which brings up the error face without a refused upload first.
    ui.setSvgError(true);
    ASSERT_TRUE(picker.showsErrorFace());
    // Cancelled: the main face on the shape list.
    button(picker, "Choose another file")->click();
    // One entry means the chooser was asked once, and false means the error was cleared before the
    // question, not after the answer.
    EXPECT_EQ(chooser.errorWhenAsked, QList<bool> { false });
    EXPECT_FALSE(picker.showsErrorFace());
    EXPECT_EQ(ui.stylePicker(), CalloutTool::shape);
    EXPECT_FALSE(ui.pending());
    EXPECT_TRUE(button(picker, "Upload SVG"));
}

} // namespace
} // namespace corvelle
