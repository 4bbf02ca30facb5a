#pragma once

#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvelle {

class AppState;

// The timeline's own scroll bar: a 6 pt capsule track 8 pt in from both ends and a thumb of at least
// 28 pt. The owner keeps the offset and scrolls on request.
class TimelineScrollBar : public QWidget {
    Q_OBJECT

public:
    struct Geometry {
        double track = 0; // J
        bool scrollable = false;
        double maxScroll = 1; // M
        double thumb = 0;     // T
        double position = 0;  // P
    };
    static Geometry geometry(double length, double offset, double viewLength, double contentLength);
    // The offset a drag asks for: dragStart + translation, pinned to the track.
    static double offsetFor(const Geometry &g, double thumbPosition);

    TimelineScrollBar(bool vertical, QWidget *parent = nullptr);
    void setValues(double offset, double viewLength, double contentLength);
    std::function<void(double)> scrollTo;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double axisLength() const { return m_vertical ? height() : width(); }
    double along(QPointF p) const { return m_vertical ? p.y() : p.x(); }

    bool m_vertical;
    double m_offset = 0;
    double m_view = 0;
    double m_content = 0;
    std::optional<double> m_dragStart;
    double m_pressAlong = 0;
};

// The compact zoom slider of the header: 110 × 16, writes clamp((x − 6) / 98, 0, 1).
class TLZoomSlider : public QWidget {
    Q_OBJECT

public:
    explicit TLZoomSlider(QWidget *parent = nullptr);
    void setValue(double value);
    double value() const { return m_value; }
    static double valueAt(double x, double width);
    QSize sizeHint() const override { return QSize(110, 16); }

Q_SIGNALS:
    void valueRequested(double value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    double m_value = 0;
};

class PlayerController;

// The playhead time in the header; a click pauses and opens a field to type a time and jump there.
// Return seeks (or marks an unreadable time red), Escape and focus loss close without seeking.
class TimecodeField : public QWidget {
    Q_OBJECT

public:
    TimecodeField(AppState &app, QWidget *parent = nullptr);
    ~TimecodeField() override;

    bool editing() const { return m_editing; }
    bool invalid() const { return m_invalid; }
    QLineEdit *field() const { return m_field; }
    void beginEditing();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void submit();
    void endEditing();

    AppState &m_app;
    QLineEdit *m_field;
    bool m_editing = false;
    bool m_invalid = false;
};

} // namespace corvelle
