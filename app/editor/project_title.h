#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace corvelle {

class AppState;
class ProjectDocument;

// The editable text of the name field: borderless, and Escape is its own (QLineEdit would pass it on
// to the editor's keys).
class ProjectNameEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit ProjectNameEdit(QWidget *parent = nullptr);

    // What the field shows: the whole text while it has the keyboard; otherwise the text from its
    // start, elided at the end when it is wider than the field.
    QString shownText() const;

Q_SIGNALS:
    void escapePressed();
    void focusEntered();
    void focusLeft();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF textRect() const;
};

// The open project's name in the header, renamed in place: click, type, Return (or click elsewhere)
// commits through renameProject and reloads the library; Escape, or leaving with a bad name, puts the
// stored name back. Its width follows the text (or "Untitled"), up to 190 for the text.
class ProjectNameField : public QWidget
{
    Q_OBJECT

public:
    static constexpr double maxTextWidth = 190;

    ProjectNameField(AppState &app, ProjectDocument *doc, QWidget *parent = nullptr);
    ~ProjectNameField() override;

    // "A project needs a name." for a blank name, "Names can’t contain / or :", or nothing.
    static std::optional<QString> validationMessage(const QString &text);
    std::optional<QString> validationMessage() const { return validationMessage(m_edit->text()); }
    // Trims spaces and tabs (not newlines) at both ends.
    static QString trimmed(const QString &text);

    ProjectNameEdit *edit() const { return m_edit; }
    bool isEditing() const { return m_typing; }
    void commit();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // The message badge should be shown, hidden or changed.
    void messageChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restore();
    void nameChanged();
    void textChanged();
    double textWidth() const;

    QPointer<AppState> m_app;
    QPointer<ProjectDocument> m_doc;
    ProjectNameEdit *m_edit;
    bool m_typing = false;
};

// Whether the latest change has reached the disk: "Saving…", "Saved" with a check, or, while the last
// write failed, "Not saved" in the danger colour with the error as its tooltip.
class SavedTag : public QWidget
{
    Q_OBJECT

public:
    explicit SavedTag(ProjectDocument *doc, QWidget *parent = nullptr);

    QString text() const;
    QColor textColor() const;
    bool showsCheck() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    QPointer<ProjectDocument> m_doc;
};

// The header's title for the open document: the name field, 8 apart from the saved tag. The field's
// message badge reaches below the header, so it lives on `badgeHost` (the main view), raised and
// placed by mapping from the field; it ignores the mouse.
class ProjectTitle : public QWidget
{
    Q_OBJECT

public:
    ProjectTitle(AppState &app, QWidget *parent = nullptr);
    ~ProjectTitle() override;

    // Where the badge is drawn; the window itself until set.
    void setBadgeHost(QWidget *host);

    ProjectNameField *nameField() const { return m_field; }
    SavedTag *tag() const { return m_tag; }
    // The badge, or null while no message shows.
    QWidget *badge() const;
    QString badgeText() const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutParts();
    void placeBadge();

    ProjectNameField *m_field;
    SavedTag *m_tag;
    QPointer<QWidget> m_badgeHost;
    QPointer<QWidget> m_badge;
};

} // namespace corvelle
