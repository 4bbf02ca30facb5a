#pragma once

#include "app/document/timeline_selection.h"
#include "app/editor/segment_editors.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QShortcut;
class QVBoxLayout;

namespace corvelle {

class AppState;
class ProjectDocument;
class StyledButton;
template <typename T> class WrapChips;
class CalloutEditor;

// The content of the edit card of the selected timeline block: the header (title, and the time span of
// a callout or "whole recording" of the audio), the body for the kind of selection and the footer (the
// destructive action and "Done"). 290 wide with 14 pt inside, parts 12 apart. It updates in place:
// while the selection's kind and id stay, its widgets stay and only their values refresh, so a typing
// field keeps its focus; rows that come and go are built once and shown or hidden. The zoom, layout,
// speed, callout and audio bodies are their own editors (segment_editors.h, callout_editor.h,
// audio_card_content.h), made here per selected id and refreshed with the card.
class EditCardView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int cardWidth = 290;
    static constexpr int margin = 14;

    EditCardView(AppState &app, QWidget *parent = nullptr);
    ~EditCardView() override;

    void setSelection(const std::optional<TimelineSelection> &selection);
    const std::optional<TimelineSelection> &selection() const { return m_selection; }
    // Reads the document again and refreshes every text, the chips and the rows shown.
    void refresh();

    // "%02d:%02d" of the output time at source time `t` in the scene's timeline (never below 0).
    static QString clockAt(const ProjectDocument &doc, double t);
    // The title for the selection in the document's project.
    static QString title(const ProjectDocument &doc, const TimelineSelection &selection);

    QString titleText() const;
    QString timeText() const; // empty without a time label
    QStringList bodyTexts() const; // the texts of the body's labels shown, in order
    StyledButton *destructiveButton() const { return m_destructive; }
    StyledButton *doneButton() const { return m_done; }
    // The body's buttons and chips shown, in order, by their text.
    QList<QAbstractButton *> bodyButtons() const;
    QWidget *body() const { return m_body; }
    // Where the zoom body's aiming picture takes its still frames (the editor's timeline thumbnails);
    // call refresh() when they change.
    void setThumbnailSource(CardThumbnails thumbnails);
    // The body's editor for the current selection, or null.
    ZoomEditor *zoomEditor() const { return m_zoomEditor; }
    LayoutEditor *layoutEditor() const { return m_layoutEditor; }
    SpeedEditor *speedEditor() const { return m_speedEditor; }
    CalloutEditor *calloutEditor() const { return m_calloutEditor; }

private:
    void rebuildBody();
    void buildCut();
    void buildRange();
    void buildAutoSpeed();
    void buildScreen();
    void buildEditor();
    void refreshEditor();
    QLabel *addText(const QFont &font, const QColor &color);
    StyledButton *addButton(QWidget *parent, const QString &text);
    void destructiveAction();
    void done();
    void updateDoneShortcut();

    AppState &m_app;
    QPointer<ProjectDocument> m_doc;
    std::optional<TimelineSelection> m_selection;
    std::optional<TimelineSelection::Kind> m_builtKind;
    QUuid m_builtID;
    QPointer<ProjectDocument> m_builtDoc;
    CardThumbnails m_thumbnails;
    QVBoxLayout *m_column;
    QLabel *m_title;
    QLabel *m_whole;
    QLabel *m_time;
    QWidget *m_body;
    QVBoxLayout *m_bodyLayout;
    QWidget *m_bodyContent = nullptr;
    StyledButton *m_destructive;
    StyledButton *m_done;
    QShortcut *m_returnKey;
    // Body parts of the current kind (owned by m_bodyContent).
    QList<QLabel *> m_texts;
    StyledButton *m_restoreCuts = nullptr;
    StyledButton *m_resetTrim = nullptr;
    ZoomEditor *m_zoomEditor = nullptr;
    LayoutEditor *m_layoutEditor = nullptr;
    SpeedEditor *m_speedEditor = nullptr;
    CalloutEditor *m_calloutEditor = nullptr;
    std::unique_ptr<WrapChips<double>> m_rateChips;
    double m_typingRate = 0;
    QMetaObject::Connection m_projectConnection;
    QMetaObject::Connection m_sceneConnection;
};

} // namespace corvelle
