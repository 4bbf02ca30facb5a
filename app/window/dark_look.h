#pragma once

#include <QPalette>

class QApplication;

namespace corvelle {

// The dark look whatever the desktop's theme: Fusion drawn with the application's colours. Disabled text
// is the text colour at the controls' disabled opacity, with no etched shadow (on a dark ground the etch
// is a light copy of the text that makes a disabled item look brighter than an enabled one).
QPalette darkPalette();
void applyDarkLook(QApplication &application);

} // namespace corvelle
