#pragma once

#include "core/storage/video_probe.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvelle {

class AppState;
class StyledButton;

// The card over the preview while the main recording's screen file is missing or unusable (empty, not a
// movie, not a regular file, outside the project, without video): "Recording not found" (or "Recording
// can't be used"), the file's path inside the project in curly quotes with the reason, the last failed
// attempt's problem in the danger colour, and "Remove from project" and "Locate file". Locating copies the chosen movie over the
// missing file on a worker thread, then closes and reopens the project on the GUI thread. The problem
// is cleared whenever another document opens. Its width is set by the preview; heightForWidth gives
// the height.
class FileMissingCard : public QWidget {
    Q_OBJECT

public:
    // Lets the user pick one video file and calls `chosen` with its path; never called on cancel.
    using VideoChooser = std::function<void(QWidget *parent, std::function<void(const QString &)> chosen)>;
    // Tests swap the file dialog; an empty chooser restores it.
    static void setFileChooser(VideoChooser chooser);
    // The real dialog's window title, for tests that drive it.
    static QString dialogTitle();

    FileMissingCard(AppState &app, QWidget *parent = nullptr);

    // Why the main clip's screen file cannot be played; nothing when it can.
    std::optional<VideoProbe::MovieProblem> screenProblem() const;
    // "Recording not found" for a missing file, else "Recording can’t be used".
    QString title() const;
    // “screen.mov” was moved or deleted. … / “screen.mov” can’t be used: it is empty. …
    QString message() const;
    const std::optional<QString> &problem() const { return m_problem; }
    bool relinking() const { return m_relinking; }
    StyledButton *locateButton() const { return m_locate; }
    StyledButton *removeButton() const { return m_remove; }

    void locateFile();
    // Copies `chosen` over the main clip's screen file off the GUI thread; success reopens the project.
    void relink(const QString &chosen);
    void removeFromProject();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    // A relink attempt has finished (either way).
    void relinkFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Layout {
        QRectF title;
        QRectF icon;
        QRectF message;
        QRectF problem;
        double buttonsTop = 0;
        double height = 0;
    };
    Layout layoutFor(double width) const;
    void placeButtons();

    AppState &m_app;
    StyledButton *m_remove;
    StyledButton *m_locate;
    std::optional<QString> m_problem;
    bool m_relinking = false;
};

} // namespace corvelle
