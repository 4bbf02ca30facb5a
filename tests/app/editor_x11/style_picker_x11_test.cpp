// The style picker's upload with the real file dialog under a window manager: Escape typed by the X
// server cancels it and changes nothing; a typed path and Return import that SVG and arm a shape.
#include "app/editor/style_picker.h"
#include "app/state/app_state.h"
#include "app/state/produce_ui.h"
#include "app/ui/styled_button.h"
#include "tests/app/document/document_fixture.h"
#include "tests/support/wait_until.h"
#include "tests/support/x11_driving.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

using namespace corvelle;

namespace {

using test::xdotool;

// Once the modal file dialog shows, activates it and types `keys` into it (xdotool "type" for text,
// "key" for the rest); records the dialog's title.
void answerDialog(const QList<QStringList> &keys, QString *title)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, keys, title] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        *title = dialog->windowTitle();
        xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(dialog->winId()) });
        for (const QStringList &step : keys)
            xdotool(step);
        poll->deleteLater();
    });
    poll->start(100);
}

StyledButton *uploadButton(const StylePicker &picker)
{
    for (StyledButton *button : picker.shownButtons()) {
        if (button->label().title == QLatin1String("Upload SVG"))
            return button;
    }
    return nullptr;
}

} // namespace

TEST(StylePickerX11, TheRealDialogCancelsOrImportsTheTypedFile)
{
    test::BundleFixture fixture(10);
    AppState app(AppServices {});
    app.open(fixture.bundle);
    ASSERT_TRUE(app.document());
    StylePicker::setFileChooser({}); // the real dialog
    StylePicker picker(app);
    app.ui().setStylePicker(CalloutTool::shape);
    picker.show();
    ASSERT_TRUE(test::waitUntil([&] { return picker.isVisible(); }));
    StyledButton *upload = uploadButton(picker);
    ASSERT_TRUE(upload);

    QString title;
    answerDialog({ { QStringLiteral("key"), QStringLiteral("Escape") } }, &title);
    upload->click(); // returns when the dialog closes
    EXPECT_EQ(title, QStringLiteral("Choose an SVG to use as a shape"));
    EXPECT_FALSE(app.ui().pending());
    EXPECT_FALSE(app.ui().svgError());
    EXPECT_EQ(app.ui().stylePicker(), CalloutTool::shape);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mark.svg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><circle cx="4" cy="4" r="3"/></svg>)");
    file.close();
    answerDialog({ { QStringLiteral("key"), QStringLiteral("ctrl+a") }, { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), path },
                     { QStringLiteral("key"), QStringLiteral("Return") } },
        &title);
    upload->click();
    ASSERT_TRUE(app.ui().pending());
    ASSERT_TRUE(app.ui().pending()->svgFile);
    EXPECT_TRUE(app.ui().pending()->svgFile->startsWith(QStringLiteral("svg/")));
    EXPECT_TRUE(QFile::exists(fixture.file(*app.ui().pending()->svgFile)));
    EXPECT_FALSE(app.ui().stylePicker());
}
