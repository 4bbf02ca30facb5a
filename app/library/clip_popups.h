#pragma once

#include "app/state/app_state.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace corvelle {

class LibSearchField;
class PopupMenuRow;
class StyledButton;
class WrappedText;

namespace ClipPopups {
constexpr double width = 250;
constexpr double replacePadding = 12;
constexpr double addPadding = 6;
constexpr double radius = 10;
} // namespace ClipPopups

// A project of the replace checklist: the 16-px box (accent with a tick, or the field fill with the
// popup border) and the project's name.
class ReplaceCheckRow : public QAbstractButton {
    Q_OBJECT

public:
    ReplaceCheckRow(const QString &name, bool ticked, QWidget *parent = nullptr);
    bool ticked() const { return m_ticked; }
    void setTicked(bool ticked);
    QSize sizeHint() const override { return { 200, 16 }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_ticked;
};

// A project of the add popup: the name and, when the clip is already in it, "Added"; the accent wash
// under the pointer, and 55 % and inert when disabled.
class AddProjectRow : public QAbstractButton {
    Q_OBJECT

public:
    AddProjectRow(const QString &name, bool added, QWidget *parent = nullptr);
    bool added() const { return m_added; }
    bool isHovered() const { return m_hover; }
    QSize sizeHint() const override { return { 200, 28 }; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_added;
    bool m_hover = false;
};

// The content of the replace popup: "Replace “name” in", the ticked projects of the clip, the note and
// "Record again" / "Choose a clip", both disabled with nothing ticked.
class ReplacePopup : public QWidget {
    Q_OBJECT

public:
    ReplacePopup(AppState &app, const ClipEntry &entry, QWidget *parent = nullptr);

    // The ticked projects' bundle paths, in the order of the clip's projects.
    QStringList targets() const;
    QList<ReplaceCheckRow *> rows() const { return m_rows; }
    StyledButton *recordButton() const { return m_record; }
    StyledButton *chooseButton() const { return m_choose; }
    WrappedText *titleText() const { return m_title; }

    void recordAgain();
    void chooseClip();

private:
    void refresh();

    AppState &m_app;
    ClipEntry m_entry;
    WrappedText *m_title;
    QList<ReplaceCheckRow *> m_rows;
    StyledButton *m_record;
    StyledButton *m_choose;
};

// The content of the add popup: "Find a project", the candidates (at most 5, or 8 for a search), "No
// project matches", then "New project from this clip" and the note.
class AddPopup : public QWidget {
    Q_OBJECT

public:
    AddPopup(AppState &app, const ClipEntry &entry, QWidget *parent = nullptr);

    LibSearchField *searchField() const { return m_search; }
    QList<AddProjectRow *> rows() const { return m_rows; }
    bool showsNoMatch() const;
    PopupMenuRow *newProjectRow() const { return m_newProject; }

Q_SIGNALS:
    // The rows changed: the surface fits its height again.
    void resized();

private:
    void rebuild();

    AppState &m_app;
    ClipEntry m_entry;
    LibSearchField *m_search;
    QVBoxLayout *m_rowsLayout;
    QList<AddProjectRow *> m_rows;
    QWidget *m_noMatch;
    PopupMenuRow *m_newProject;
};

} // namespace corvelle
