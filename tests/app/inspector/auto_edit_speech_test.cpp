// The Auto-Edit tab's speech parts on a real document: the notices a speech backend that cannot run
// leads to, and the whole road from "Show captions" through real on-device recognition and the
// transcript editor to transcript.json and a rendered frame.
#include "app/document/document_fixture.h"
#include "app/inspector/auto_edit_tab.h"
#include "app/inspector/inline_notice.h"
#include "app/ui/accent_switch.h"
#include "app/ui/rp_toggle.h"
#include "app/ui/styled_button.h"
#include "core/automation/on_device_transcriber.h"
#include "support/audio_fixtures.h"
#include "support/corvelle_process.h"
#include "support/media_fixture.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace corvelle {
namespace {

// Replaces the speech backend for the notice cases, and uses the real one for the end-to-end test.
// The recognizer here claims to be available but only counts its calls, which lets the notice test
// prove that a refused backend never gets as far as recognizing. The end-to-end test makes a
// spoken take, transcribes it, corrects one word in the sheet, and then compares the stored
// transcript and two frames rendered at the same moment.
class CountingRecognizer : public SpeechRecognizer {
public:
    explicit CountingRecognizer(std::shared_ptr<std::atomic<int>> calls)
        : m_calls(std::move(calls))
    {
    }
    bool supportsOnDeviceRecognition() const override { return true; }
    bool isAvailable() const override { return true; }
    QList<TranscriptWord> recognize(const QString &, const CancelToken &) override
    {
        ++*m_calls;
        return {};
    }

private:
    // Shared with the test, because the factory gives the recognizer away as a unique_ptr and the
    // count must stay readable after it is gone. It is atomic so that a call from another thread
    // would be counted correctly too.
    std::shared_ptr<std::atomic<int>> m_calls;
};

bool settled(const ProjectDocument &doc)
{
    // Idle is excluded as well as working: a wait begun before the speech work starts would
    // otherwise end at once. Ready, denied and needsDictation all count as settled.
    return doc.speechState().kind != SpeechState::Kind::working && doc.speechState().kind != SpeechState::Kind::idle;
}

StyledButton *noticeButton(NoticeSlot *slot)
{
    // The cast also yields null when the slot has no notice widget, so callers must check the
    // result before clicking.
    auto *notice = qobject_cast<InlineNotice *>(slot->noticeWidget());
    return notice ? notice->button() : nullptr;
}

TEST(AutoEditSpeechNotices, BackendsThatCannotRunLeadToTheirNotice)
{
    struct Case {
        const char *name;
        bool recognizer; // false: no en-US model
        SpeechAuthorization authorization;
        SpeechState state;
        QString fillerText;
        QString captionText;
        bool opensHelp; // the button shows our install help (denied: the no-op settings link)
    };
    const QString dictation = QStringLiteral("Captions and filler-word removal need on-device speech recognition. "
                                             "Install the English speech model (the pocketsphinx-en-us package), then "
                                             "come back.");
    const QString denied = QStringLiteral("Allow Wendlow under Speech Recognition in Privacy & Security to use ");
    const Case cases[] = {
        { "no model", false, SpeechAuthorization::authorized, SpeechState::needsDictation(), dictation, dictation, true },
        { "denied", true, SpeechAuthorization::denied, SpeechState::denied(), denied + QStringLiteral("filler words."),
            denied + QStringLiteral("captions."), false },
        // Nobody decided and asking gives no answer: refused.
        { "undecided", true, SpeechAuthorization::notDetermined, SpeechState::denied(),
            denied + QStringLiteral("filler words."), denied + QStringLiteral("captions."), false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto calls = std::make_shared<std::atomic<int>>(0);
        SpeechBackend backend;
        // The case and the counter are captured by value, so the factory does not depend on the
        // loop's locals. A null recognizer stands for the missing language model.
        backend.makeRecognizer = [c, calls](const QString &) -> std::unique_ptr<SpeechRecognizer> {
            if (!c.recognizer)
                return nullptr;
            return std::make_unique<CountingRecognizer>(calls);
        };
        backend.authorizationStatus = [c] { return c.authorization; };
        backend.requestAuthorization = [c] { return c.authorization; };
        // Installed before the document and the tab are created, and scoped to this iteration so
        // that each case starts with its own backend.
        ScopedSpeechBackend scoped(backend);
        int helpShown = 0;
        // The handler refers to this iteration's counter, which is why it is cleared at the end of
        // the loop body.
        AutoEditTab::setSpeechHelp([&helpShown] { ++helpShown; });

        test::BundleFixture files(10, [](Project &p) { p.clips[0].micFile = QStringLiteral("mic.wav"); });
        ASSERT_TRUE(test::toneAndSilence(files.file(QStringLiteral("mic.wav")), { test::Stretch { 4, 0 } }));
        DocumentOptions options;
        // Project writes are swallowed, so switching the features on leaves the fixture's project
        // file alone.
        options.writeProject = [](const ProjectBundle &, const Project &) {};
        ProjectDocument doc(files.bundle, options);
        AutoEditTab tab;
        tab.setDocument(&doc);

        // The user turns both features on through the tab.
        tab.fillerToggle()->toggle()->click();
        tab.captionsToggle()->toggle()->click();
        ASSERT_TRUE(test::waitUntil([&] { return settled(doc); }, 30000));
        EXPECT_EQ(doc.speechState(), c.state);
        // The notice must come from the backend's status alone, without any audio having been
        // recognized.
        EXPECT_EQ(*calls, 0);

        // Filler words: the notice in place of "Also cut".
        ASSERT_TRUE(tab.fillerNotice()->notice());
        EXPECT_EQ(tab.fillerNotice()->notice()->title, QStringLiteral("Speech recognition is off"));
        EXPECT_EQ(tab.fillerNotice()->notice()->icon, QStringLiteral("mic.slash"));
        EXPECT_EQ(tab.fillerNotice()->notice()->text, c.fillerText);
        // The tab is never shown, so visibility is asked relative to it; isVisible() would be
        // false for every child.
        EXPECT_TRUE(tab.fillerNotice()->isVisibleTo(&tab));
        EXPECT_FALSE(tab.alsoCutRow()->isVisibleTo(&tab));
        EXPECT_EQ(tab.fillerToggle()->subtitle(), QStringLiteral("Transcribed on this computer"));
        // Captions: the notice above controls that stay usable; no transcript, so no editing.
        ASSERT_TRUE(tab.captionsNotice()->notice());
        EXPECT_EQ(tab.captionsNotice()->notice()->text, c.captionText);
        EXPECT_TRUE(tab.captionControls()->isVisibleTo(&tab));
        EXPECT_FALSE(tab.editTranscriptRow()->isVisibleTo(&tab));
        EXPECT_EQ(tab.captionsToggle()->subtitle(), QStringLiteral("Transcribed on this computer"));

        // Both buttons lead to the system's settings; only the missing model has help of ours.
        for (NoticeSlot *slot : { tab.fillerNotice(), tab.captionsNotice() }) {
            StyledButton *button = noticeButton(slot);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->label().title, QStringLiteral("Open system settings"));
            button->click();
        }
        // One click in each of the two slots gives 2 for the missing model, while the denied and
        // undecided cases must leave the counter at 0.
        EXPECT_EQ(helpShown, c.opensHelp ? 2 : 0);
        AutoEditTab::setSpeechHelp({});
    }
}

// A 10 s take whose microphone track is spoken English, as AAC in mic.m4a.
std::optional<test::MediaFixture> spokenTake(const QString &folder)
{
    // The media bundle comes first, since the encoded speech is written into its folder as
    // mic.m4a. If any step fails the result is empty, and the test stops at its assertion.
    std::optional<test::MediaFixture> fixture = test::writeMediaBundle(folder);
    if (!fixture)
        return std::nullopt;
    const QString wav = QDir(folder).filePath(QStringLiteral("speech.wav"));
    if (!test::speak(QStringLiteral("Hello world, this is a short test of the transcription."), wav)
        || !test::ffmpeg({ QStringLiteral("-i"), wav, QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-c:a"),
            QStringLiteral("aac"), QDir(folder).filePath(QStringLiteral("mic.m4a")) }))
        return std::nullopt;
    // The WAV is only an intermediate, so just the encoded track stays in the take.
    QFile::remove(wav);
    return fixture;
}

QImage snapAt(const QString &bundle, const QString &folder, double t)
{
    // The frame is rendered by a separate process that reads the bundle from disk, so unsaved
    // changes in the document would not show. The time is passed with two decimals: 1.237 becomes
    // "1.24".
    const test::CorvelleRun run = test::runCorvelle({ QStringLiteral("-snap"), bundle, folder, QString::number(t, 'f', 2) });
    EXPECT_EQ(run.status, 0) << run.out.toStdString() << run.err.toStdString();
    const QStringList files = QDir(folder).entryList({ QStringLiteral("*.png") }, QDir::Files);
    // Takes the first PNG by name, so each snapshot needs a folder of its own; an older picture
    // there could be returned instead.
    return files.isEmpty() ? QImage() : QImage(QDir(folder).filePath(files.first()));
}

// The box of the pixels where two pictures of one size differ.
QRect differingBox(const QImage &a, const QImage &b)
{
    // Both pictures are brought to 32 bits per pixel, so that their rows can be read as QRgb
    // values. The loops run over the first picture's size, so the second must not be smaller.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    QRect box;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            if (p[col] != q[col])
                box |= QRect(col, row, 1, 1);
    }
    return box;
}

TEST(AutoEditEndToEnd, CaptionsTranscribeAndACorrectedWordReachesTheFileAndTheFrame)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Take.corvelle"));
    ASSERT_TRUE(spokenTake(folder));
    const ProjectBundle bundle(folder);
    ProjectDocument doc(bundle);
    QWidget window;
    window.resize(1000, 800);
    AutoEditTab tab;
    tab.setDocument(&doc);

    // "Show captions": real recognition on this computer.
    tab.captionsToggle()->toggle()->click();
    EXPECT_TRUE(doc.project().edits.captions.enabled);
    // Checked without waiting, so the click itself has to move the document to working.
    EXPECT_EQ(doc.speechState(), SpeechState::working());
    EXPECT_EQ(tab.captionsToggle()->subtitle(), QStringLiteral("Transcribing on this computer…"));
    ASSERT_TRUE(test::waitUntil([&] { return settled(doc); }, 180000));
    ASSERT_EQ(doc.speechState(), SpeechState::ready());
    EXPECT_EQ(tab.captionsToggle()->subtitle(), QStringLiteral("Transcribed on this computer"));
    EXPECT_FALSE(tab.captionsNotice()->notice());
    ASSERT_TRUE(tab.editTranscriptRow()->isVisibleTo(&tab));
    const Transcript before = *doc.transcript();
    ASSERT_TRUE(bundle.readTranscript());
    EXPECT_EQ(*bundle.readTranscript(), before);
    // Skips inferred words to find the first one that was actually recognized; its index is used
    // again when the stored transcript is compared.
    qsizetype first = 0;
    while (first < before.words.size() && before.words[first].inferred)
        ++first;
    ASSERT_LT(first, before.words.size()) << "nothing was recognised";
    const TranscriptWord old = before.words[first];
    // The middle of the word keeps the snapshot clear of its edges: a start of 0.5 and a duration
    // of 0.4 give 0.7.
    const double t = old.start + old.duration / 2;

    // The frame under the word before the correction.
    doc.saveNow();
    // Polls the project on disk, since the snapshot process can draw captions only once the saved
    // file has them enabled.
    ASSERT_TRUE(test::waitUntil([&] { return bundle.readProject().edits.captions.enabled; }, 10000));
    const QImage unedited = snapAt(folder, dir.filePath(QStringLiteral("before")), t);
    ASSERT_FALSE(unedited.isNull());

    // "Edit transcript": the first word of the first line becomes "Wendlow".
    TranscriptEditorSheet::setWriterForTesting({});
    // The sheet is hosted by the plain local widget. The host function refers to it, so it is
    // reset before the widget goes away.
    AutoEditTab::setSheetHost([&window](QWidget *) { return &window; });
    tab.editTranscriptButton()->click();
    TranscriptEditorSheet *sheet = tab.transcriptSheet();
    ASSERT_NE(sheet, nullptr);
    QPlainTextEdit *field = sheet->field(0);
    ASSERT_NE(field, nullptr);
    QStringList words = field->toPlainText().split(QLatin1Char(' '));
    // Confirms that the line's first word is the one chosen above; otherwise the edit would change
    // a different word from the one under the snapshot.
    ASSERT_EQ(words.first(), old.text);
    words.first() = QStringLiteral("Wendlow");
    // Only the first word is replaced and the number of words stays the same, so the comparison
    // below can pair old and new words by index.
    field->setPlainText(words.join(QLatin1Char(' ')));
    sheet->saveButton()->click();
    EXPECT_FALSE(tab.showTranscript());
    AutoEditTab::setSheetHost({});

    // In transcript.json at the old times, every other word as it was.
    const std::optional<Transcript> stored = bundle.readTranscript();
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->words.size(), before.words.size());
    for (qsizetype i = 0; i < before.words.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stored->words[i].text, i == first ? QStringLiteral("Wendlow") : before.words[i].text);
        EXPECT_EQ(stored->words[i].start, before.words[i].start);
        EXPECT_EQ(stored->words[i].duration, before.words[i].duration);
    }
    // The document in memory must agree with the file, not just one of the two.
    EXPECT_EQ(doc.transcript(), stored);

    // And in the rendered frame: only the caption, at the bottom, changed.
    const QImage edited = snapAt(folder, dir.filePath(QStringLiteral("after")), t);
    ASSERT_EQ(edited.size(), unedited.size());
    const QRect changed = differingBox(unedited, edited);
    ASSERT_FALSE(changed.isEmpty()) << "the frame still shows the old word";
    // The topmost changed row must lie below the middle: in a frame 1080 high it has to be greater
    // than 540.
    EXPECT_GT(changed.top(), edited.height() / 2);
}

} // namespace
} // namespace corvelle
