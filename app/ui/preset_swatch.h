#pragma once

#include "core/storage/look_preset.h"

#include <QWidget>

class QPainter;

namespace corvelle {

// A miniature picture of a look preset, filling whatever size it is given: the background, the framed
// screen with its padding, corners and shadow, and the camera bubble at the bottom left; clipped to a
// continuous rounded rect of radius 8. Draws nothing from files, the recording or the open project.
class PresetSwatch : public QWidget {
    Q_OBJECT

public:
    explicit PresetSwatch(const LookPreset &preset, QWidget *parent = nullptr);

    const LookPreset &preset() const { return m_preset; }
    void setPreset(const LookPreset &preset);

    static void paint(QPainter &painter, const QRectF &rect, const LookPreset &preset);
    // The screen rectangle and the bubble rectangle in a swatch of `size` (for tests and the manager).
    static QRectF screenRect(const QSizeF &size, const LookPreset &preset);
    static QRectF bubbleRect(const QSizeF &size, const LookPreset &preset);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LookPreset m_preset;
};

// "Gradient background · rounded · circle bubble": the preset's background, frame and bubble in words.
QString presetSummary(const LookPreset &preset);

} // namespace corvelle
