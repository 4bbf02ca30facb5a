#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace corvelle {

class AppState;

namespace StateHarness {

// The onboarding, record setup, region picker and recording-window states. Changes nothing and
// answers false for any other name.
bool applyRecordingState(const QString &name, AppState &app);

// One mock application window over `rect` (Qt's top-left coordinates), as the sample thumbnails show.
void drawSampleWindow(QPainter &painter, bool dark, const QColor &accent, const QRectF &rect);

void registerRecordingStates();

} // namespace StateHarness
} // namespace corvelle
