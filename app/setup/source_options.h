#pragma once

#include "app/platform/window_sizer.h"
#include "app/recording/capture_target.h"
#include "app/recording/recording_services.h"

#include <QAbstractButton>
#include <QLocale>
#include <QWidget>

#include <functional>

namespace corvelle {

class AppState;
class RecDropdown;
class RecordingController;
class SetupText;
class StyledButton;

namespace SourceOptions {
// The chosen window is within 0.02 of 16:9 (its height counted as at least 1); false when it is not listed.
bool isAlreadyWide(const QList<WindowOption> &windows, std::optional<std::uint32_t> windowID);
// "1,728 × 972 at 96, 54": the size with the locale's grouping, the origin as whole numbers.
QString regionSummary(const Rect &region, const QLocale &locale = QLocale());
QString formatWhole(double value, const QLocale &locale = QLocale());
// The toast for a sizer's answer.
QString fitToast(const WindowSizer::Result &result);
} // namespace SourceOptions

// Under the window grid: "Refresh", and for a chosen window the fit button ("Make 16:9", or the
// disabled "Already 16:9"), which resizes the window and toasts the outcome.
class WindowFitRow : public QWidget {
    Q_OBJECT

public:
    using Sizer = std::function<WindowSizer::Result(std::uint32_t windowID, double aspect)>;

    WindowFitRow(AppState &app, RecordingController &rec, QWidget *parent = nullptr);
    // The window manager's sizer unless replaced.
    void setSizer(Sizer sizer) { m_sizer = std::move(sizer); }

    StyledButton *refreshButton() const { return m_refresh; }
    StyledButton *fitButton() const { return m_fit; }
    void fitWindow(std::uint32_t windowID);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    AppState &m_app;
    RecordingController &m_rec;
    Sizer m_sizer;
    StyledButton *m_refresh;
    StyledButton *m_fit;
};

// A capsule chip of one aspect.
class AspectChip : public QAbstractButton {
public:
    AspectChip(CaptureAspect aspect, QWidget *parent = nullptr);
    CaptureAspect aspect() const { return m_aspect; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CaptureAspect m_aspect;
    bool m_selected = false;
};

// In region mode: the display dropdown (two displays or more), the aspect chips, the summary of the
// region that would be recorded and "Adjust region…".
class RegionOptions : public QWidget {
    Q_OBJECT

public:
    explicit RegionOptions(RecordingController &rec, QWidget *parent = nullptr);
    RecDropdown *displayDropdown() const { return m_display; }
    AspectChip *chip(CaptureAspect aspect) const;
    QString summaryText() const;
    StyledButton *adjustButton() const { return m_adjust; }

private:
    void refresh();

    RecordingController &m_rec;
    RecDropdown *m_display;
    QList<AspectChip *> m_chips;
    SetupText *m_summary;
    StyledButton *m_adjust;
};

} // namespace corvelle
