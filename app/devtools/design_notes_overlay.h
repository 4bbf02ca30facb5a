#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

class QLabel;
class QPlainTextEdit;

namespace corvelle {

class AppState;
class DesignNotesStore;
class MainView;
class StyledButton;

// The design-notes layer over the main window's content. While the store's mode is on it outlines the
// tagged element under the pointer, pins the open notes of the current pane, shows the banner, and a
// click (on release) opens the note card for the element there ("window" where no tag is). Hidden, and so
// deaf to input, while the mode is off. The tags are collected from the MainView on showing and again on
// every pointer move and click, so moved views are found where they are.
class DesignNotesOverlay : public QWidget
{
    Q_OBJECT

public:
    static constexpr double cardWidth = 300;
    static constexpr double cardMaxX = 2000;
    static constexpr double pinDiameter = 14;

    DesignNotesOverlay(AppState &app, MainView &view);

    // The smallest tagged rect containing `point` (max edges exclusive), the first met among equal
    // areas; "window" when none does.
    static QString targetAt(const QList<std::pair<QString, QRectF>> &frames, QPointF point);
    // Where the card goes for a click at `click`: kept inside `area` and never left of or above 0.
    static QPointF cardOrigin(QPointF click, QSizeF area, QSizeF card);
    // The rect the element's label capsule takes for a hovered rect.
    static QRectF labelRect(const QRectF &target, const QString &name);

    std::optional<QString> hover() const { return m_hover; }
    const QList<std::pair<QString, QRectF>> &frames() const { return m_frames; }
    QWidget *card() const { return m_card; }
    QPlainTextEdit *textField() const { return m_field; }
    StyledButton *saveButton() const { return m_save; }
    StyledButton *cancelButton() const { return m_cancel; }
    QLabel *errorLabel() const { return m_error; }
    QString bannerText() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void followMode();
    void collect();
    void setHover(std::optional<QString> hover);
    void refreshCard();
    void placeCard();
    void fitField();
    void save();
    QList<std::pair<QPointF, QString>> pins() const;

    AppState &m_app;
    DesignNotesStore &m_store;
    QPointer<MainView> m_view;
    QList<std::pair<QString, QRectF>> m_frames;
    std::optional<QString> m_hover;
    QWidget *m_card;
    QLabel *m_element;
    QPlainTextEdit *m_field;
    QLabel *m_error;
    StyledButton *m_cancel;
    StyledButton *m_save;
};

// Gives every main window's MainView the overlay in its design-notes layer. Called once at start-up.
void registerDesignNotesOverlay();

} // namespace corvelle
