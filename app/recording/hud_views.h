#pragma once

#include "core/model/geometry.h"

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

class QLabel;
class QVariantAnimation;

namespace corvelle {

class CameraManager;
class RecordingController;

// The painted views inside the floating recording panels. Every view but the outline keeps a 22 px
// transparent margin around its card for the shadow; the panels' sizes include it.
namespace Hud {

constexpr int margin = 22;

// "%02d:%02d" of whole seconds, minutes not wrapped into hours; negative counts as 0.
QString timeText(double seconds);
// The notes text size of a stored size index: 15, 18, 22; any other value 18.
int notesTextSize(int sizeIndex);
// The arrow keys' move of the current notes line, limited to 0…count.
int notesLineAfterKey(int current, int count, bool down);
// A tap on line `index`: jumps to it, or moves on when it is the current one.
int notesLineAfterTap(int current, int count, int index);
// The menu-bar timer's picture: dark rounded card, pulsing red dot, the time, a stop glyph.
QImage menuBarImage(const QString &text, double pulse);
// The pulse value of the menu-bar dot `seconds` after the timer started: a 3.2 s 0…1…0 cycle.
double menuBarPulse(double seconds);
// The outline panel's size for an outlined rectangle of `size`: 36 px more on every side.
QSize outlineViewSize(const QSizeF &size);

// A content view that knows its card's shape, which shapes the panel without a compositor.
class HudView : public QWidget {
public:
    using QWidget::QWidget;
    virtual QRegion cardRegion() const;
};

// The pulsing recording dot, 18 × 18.
class RecDot : public QWidget {
public:
    explicit RecDot(QWidget *parent = nullptr);
    void setLook(const QColor &color, bool pulsing);
    bool animating() const;
    QSize sizeHint() const override { return { 18, 18 }; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateAnimation();
    QColor m_color;
    bool m_pulsing = false;
    QVariantAnimation *m_animation;
};

// The turning progress ring, 16 × 16.
class SpinnerRing : public QWidget {
public:
    explicit SpinnerRing(QWidget *parent = nullptr);
    bool animating() const;
    QSize sizeHint() const override { return { 16, 16 }; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateAnimation();
    QVariantAnimation *m_animation;
};

// The control bar: time, pause, restart, stop; "Saving recording…" while a take is finished.
class ControlBarView : public HudView {
public:
    explicit ControlBarView(RecordingController &controller, QWidget *parent = nullptr);
    QRegion cardRegion() const override;
    bool finishingLayout() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void refreshTime();
    RecordingController &m_controller;
    QWidget *m_recording;
    QWidget *m_finishing;
    RecDot *m_dot;
    QLabel *m_time;
    QLabel *m_paused;
    QWidget *m_pauseButton;
};

// The big countdown number.
class CountdownView : public HudView {
public:
    explicit CountdownView(int n, QWidget *parent = nullptr);
    void setNumber(int n);
    int number() const { return m_n; }
    QRegion cardRegion() const override;
    QSize sizeHint() const override { return { 140, 140 }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_n;
};

// The accent frame around the recorded window or region, with its label below.
class RecordingOutlineView : public HudView {
public:
    RecordingOutlineView(const QSizeF &size, const QString &label, QWidget *parent = nullptr);
    void setTargetSize(const QSizeF &size);
    QRegion cardRegion() const override;
    QSize sizeHint() const override { return outlineViewSize(m_size); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSizeF m_size;
    QString m_label;
};

// The speaker-notes card, reading and writing "speakerNotes", "speakerNotesSizeIndex" and
// "speakerNotesLine" in the settings.
class SpeakerNotesView : public HudView {
public:
    explicit SpeakerNotesView(QWidget *parent = nullptr);
    QRegion cardRegion() const override;
    QSize sizeHint() const override { return { 344, 344 }; }
    // Reads the settings again (the notes editor may have changed them).
    void reload();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class Lines;
    Lines *m_lines;
    QWidget *m_scroll;
    QWidget *m_empty;
};

// The round camera preview: the newest camera frame, cropped (0…1, top-left origin) into the circle.
class BubbleView : public HudView {
public:
    BubbleView(CameraManager *manager, Rect crop, QWidget *parent = nullptr);
    void setFrame(const QImage &frame);
    QRegion cardRegion() const override;
    QSize sizeHint() const override { return { 190, 190 }; }

    // The frame's crop, box-averaged down to within four times `side` when larger, then smoothly to `side`.
    static QImage prescale(const QImage &frame, Rect crop, int side);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Rect m_crop;
    QImage m_picture;
};

} // namespace Hud
} // namespace corvelle
