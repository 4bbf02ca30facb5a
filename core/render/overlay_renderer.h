#pragma once

#include "core/automation/caption_grouper.h"
#include "core/automation/keystroke_chips.h"
#include "core/model/auto_edit_settings.h"
#include "core/model/callout.h"
#include "core/model/edits.h"
#include "core/model/input_event.h"
#include "core/model/transcript.h"

#include <QImage>
#include <QList>
#include <QStringList>

#include <optional>
#include <vector>

namespace corvelle {

// Everything the keystroke chips and captions need, computed once per project state: the chips, the
// caption cues (joined-source seconds) and the settings and text styles they are drawn with.
struct OverlayPlan {
    QList<KeyChip> chips;
    QList<CaptionCue> cues;
    KeystrokeSettings keystrokes;
    CaptionSettings captions;
    QList<TextStyleDef> textStyles = TextStyleDef::defaults();

    // The empty plan: no chips, no cues, default settings and the built-in text styles.
    OverlayPlan() = default;
    // Chips when keystrokes are on; cues when captions are on and a transcript is given, leaving out
    // inferred words and, while filler-word removal is on, words whose middle lies in an applied cut.
    // `sameEvents`, a plan made from the same events, lends its chips when the keystroke mode matches.
    OverlayPlan(const Edits &edits, const QList<InputEvent> &events, const std::optional<Transcript> &transcript,
        const OverlayPlan *sameEvents = nullptr);

    static const OverlayPlan &empty();
    bool isEmpty() const { return chips.isEmpty() && cues.isEmpty(); }

    bool operator==(const OverlayPlan &) const = default;
};

// Draws the caption and the keystroke chip active at a frame's time. Stateless and reentrant.
namespace OverlayRenderer {

// Draws over `canvas` in place; leaves it untouched when nothing is active.
void overlay(QImage &canvas, const OverlayPlan &plan, double time);
// Whether overlay() would draw anything at `time`.
bool drawsAt(const OverlayPlan &plan, double time);

// The look of a style name: the plan's first style of that name, else its first "Label", else the
// built-in "Label".
ResolvedText textStyle(const QString &name, const QList<TextStyleDef> &styles);

// A caption's lines centred one under the other on their background; null when it cannot be made.
QImage captionImage(const QStringList &lines, const ResolvedText &style, double unit, double maxWidth);

// A row of key caps at the chip unit; null when there are no keys or it would be too large.
QImage chipImage(const QStringList &keys, const ResolvedText &style, double unit);

} // namespace OverlayRenderer
} // namespace corvelle
