#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class QLabel;

#include <functional>

namespace corvelle {

class AppState;
class ProjectDocument;
class StyledButton;

// The strip the Text and Shape tools open: one button per text style (or, on the Shape tool, per shape
// style), "Edit styles" and, for shapes, "Upload SVG". Choosing arms the next callout (ProduceUI's
// `pending`) and closes the picker; the preview places it. After a refused SVG it shows the error face
// with "Choose another file". Built once; the buttons are kept and refreshed on every change of the
// picker's state or of the project's styles.
class StylePicker : public QWidget
{
    Q_OBJECT

public:
    // The file the upload uses, or empty when the user cancelled. A QFileDialog by default.
    using FileChooser = std::function<QString(QWidget *parent)>;
    static void setFileChooser(FileChooser chooser);

    StylePicker(AppState &app, QWidget *parent = nullptr);

    void refresh();
    // Asks for a file, checks it and copies it into the project; arms a shape callout with it, or shows
    // the error face.
    void uploadSVG();

    bool showsErrorFace() const;
    // The error face's message.
    QString errorText() const;
    // The face's background.
    QColor fill() const;
    // The buttons shown on the current face, in order.
    QList<StyledButton *> shownButtons() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();
    void chooseStyle(const QUuid &id);
    StyledButton *styleButton(qsizetype index);

    AppState &m_app;
    QPointer<ProjectDocument> m_doc;
    QMetaObject::Connection m_projectConnection;
    QWidget *m_main;
    QWidget *m_error;
    QLabel *m_errorBody;
    QList<StyledButton *> m_styleButtons; // a pool: only the first ones in use are shown
    QList<QUuid> m_styleIDs;
    QWidget *m_divider;
    StyledButton *m_editStyles;
    StyledButton *m_upload;
    StyledButton *m_chooseAnother;
};

} // namespace corvelle
