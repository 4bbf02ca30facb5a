#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace corvelle {

class ExportCenter;
class ProduceUI;
class ProjectDocument;
class StyledButton;

// One toast of the editor: a row of texts and then buttons, 12 apart, in 12.5-px semibold, on a
// rounded #1B1B21 body with a soft shadow; the widget leaves room around the body for the shadow.
class ToastBody : public QWidget {
    Q_OBJECT
public:
    struct Text {
        QString text;
        QColor color;
    };

    explicit ToastBody(QWidget *parent = nullptr);
    void setTexts(QList<Text> texts);
    const QList<Text> &texts() const { return m_texts; }
    void addButton(StyledButton *button);
    // The body's rectangle inside the widget.
    QRectF bodyRect() const;
    static QMargins shadowMargins();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    QList<Text> m_texts;
    QList<StyledButton *> m_buttons;
};

// The layer of the editor's toasts over the main window's content, in its bottom trailing corner: the
// finished-export toast above the "Part removed" toast. Masked to the toasts shown, so every other
// click reaches the views below. Fills its parent.
class ProduceToasts : public QWidget {
    Q_OBJECT
public:
    ProduceToasts(ProduceUI *ui, ExportCenter *exports, QWidget *parent = nullptr);

    // The open document, which "Undo" steps back; none: "Undo" only hides the toast.
    void setDocument(ProjectDocument *document);

    QWidget *finishedToast() const { return m_finished; }
    QWidget *cutToast() const { return m_cut; }
    StyledButton *revealButton() const { return m_reveal; }
    StyledButton *undoButton() const { return m_undo; }
    // The texts each toast draws.
    QStringList finishedTexts() const;
    QStringList cutTexts() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void place();
    void updateMask();

    ProduceUI *m_ui;
    ExportCenter *m_exports;
    QPointer<ProjectDocument> m_document;
    ToastBody *m_finished;
    ToastBody *m_cut;
    StyledButton *m_reveal;
    StyledButton *m_undo;
    QString m_finishedText;
    QString m_cutText;
};

} // namespace corvelle
