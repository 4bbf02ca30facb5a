#pragma once

#include <QAbstractButton>
#include <QWidget>

class QTextEdit;

namespace corvelle {

class SetupText;

// One of the "A", "A+", "A++" chips of the notes text size.
class NotesSizeChip : public QAbstractButton {
public:
    NotesSizeChip(int index, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_index;
    bool m_selected = false;
};

// The speaker-notes editor: the talking points, stored under "speakerNotes" on every change (the
// floating notes card of a take reads the same key), with the placeholder only while the text is
// empty, and the three size chips of "speakerNotesSizeIndex". Focus lights the box's border and the
// faint ring round it, which the focus-ring layer draws over the column outside the box.
class SpeakerNotesEditor : public QWidget {
    Q_OBJECT

public:
    static inline const QString textKey = QStringLiteral("speakerNotes");
    static inline const QString sizeKey = QStringLiteral("speakerNotesSizeIndex");

    explicit SpeakerNotesEditor(QWidget *parent = nullptr);

    QTextEdit *editor() const { return m_editor; }
    bool showsPlaceholder() const;
    bool focused() const { return m_focused; }
    NotesSizeChip *chip(int index) const { return m_chips[index]; }
    // The stored index (1 when absent or not a number).
    int sizeIndex() const { return m_sizeIndex; }

    // The box round the text, flush with the editor's column.
    QWidget *box() const { return m_box; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void selectSize(int index);
    void spaceLines();

    QWidget *m_box;
    QTextEdit *m_editor;
    SetupText *m_placeholder;
    SetupText *m_help;
    NotesSizeChip *m_chips[3];
    int m_sizeIndex = 1;
    bool m_focused = false;
};

} // namespace corvelle
