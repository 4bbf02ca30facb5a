#pragma once

#include "app/ui/popover.h"
#include "app/ui/styled_button.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;

namespace corvelle {

class AppState;
struct ClipEntry;

// The one-shot request of the screenshot harness to open the Replace popover (see PreviewReplaceButton).
class ReplaceFlag : public QObject {
    Q_OBJECT

public:
    static ReplaceFlag &instance();

Q_SIGNALS:
    void changed();
};

// The Replace popover: "Replace this recording", what replacing keeps, "Couldn’t find this clip in your
// library." when the library does not list the recording, and "Record again" and "Choose a clip"
// (disabled without a library entry), 260 pt wide under the button, its arrow pointing at it.
class ReplacePopover : public Popover {
    Q_OBJECT

public:
    static constexpr double boxWidth = 260;

    explicit ReplacePopover(QWidget *parent);

    void setMissingEntry(bool missing);
    bool missingEntry() const { return m_missing; }
    StyledButton *recordButton() const { return m_record; }
    StyledButton *chooseButton() const { return m_choose; }
    // Places the popover under `anchor` (in the popover's parent's coordinates), or above it when the
    // window has no room below.
    void placeUnder(const QRect &anchor);

private:
    QLabel *m_missingText;
    StyledButton *m_record;
    StyledButton *m_choose;
    bool m_missing = false;
};

// The Replace button at the right end of the preview's status line ("preview.replace"). A click saves
// the document, reloads the library (which rebuilds the clip list from disk) and opens or closes the
// popover; a click outside the popover or Escape closes it. "Record again" starts a new take that
// replaces the recording in this project; "Choose a clip" asks the library to choose a replacement.
//
// openReplaceOnAppear: a process-wide one-shot flag of the harness. A button that comes on screen while
// it is set, or that is on screen when it is set, clears it, reloads the library and opens its popover.
class PreviewReplaceButton : public StyledButton {
    Q_OBJECT

public:
    PreviewReplaceButton(AppState &app, QWidget *parent = nullptr);
    ~PreviewReplaceButton() override;

    static bool openReplaceOnAppear();
    static void setOpenReplaceOnAppear(bool open);

    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    ReplacePopover *popover() const { return m_popover; }
    // The library's entry of the project's main clip, looked up now.
    std::optional<ClipEntry> libraryEntry() const;

    void recordAgain();
    void chooseClip();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void toggle();
    void consumeFlag();
    void refreshPopover();

    AppState &m_app;
    QPointer<ReplacePopover> m_popover;
    bool m_open = false;
};

} // namespace corvelle
