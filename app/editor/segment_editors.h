#pragma once

#include "core/model/edits.h"
#include "core/model/look.h"

#include <QImage>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace corvelle {

class CardChip;
class FocusPicker;
class ProjectDocument;
class RPNote;
class RowSlider;
class SliderRow;
class ToggleRow;
template <typename T> class WrapChips;

// The still frame nearest a joined-source time, or nothing while none is loaded.
using CardThumbnails = std::function<std::optional<QImage>(double time)>;

// The "Show for" value text of a block `length` long at slider value `value`: the real length, also past
// the slider's 0.5…20 s, until the slider moves off it.
QString showForText(double value, double length);

// The zoom body of the edit card: level chips and "Follow cursor", the hint, the ease slider, "Show for"
// and the aiming picture. Every write is one edit keyed "zoom." + the segment's id, so a drag or quick
// taps undo together, and makes the zoom a manual one. Built once per selected id; refresh() reads the
// segment again and sets each control without rebuilding, and hides the body while the id is gone.
class ZoomEditor : public QWidget {
    Q_OBJECT

public:
    static constexpr double easeMaximum = 1.5;
    static constexpr double easeOffBelow = 0.05;
    static constexpr double pictureMaxHeight = 110;

    ZoomEditor(ProjectDocument *doc, const QUuid &id, CardThumbnails thumbnails, QWidget *parent = nullptr);
    ~ZoomEditor() override;

    // Shows the segment as it now stands; false when no zoom has the id.
    bool refresh();

    static QString coalesceKey(const QUuid &id);
    // 1.5, 2 or 3, whichever is nearest; ties keep the lower level.
    static double nearestLevel(double scale);
    // The slider's value for a segment: its ease length when easing, else 0.
    static double easeValue(const ZoomSegment &zoom);
    // What a slider value writes: below 0.05 easing goes off (the stored length stays), else on with the
    // value rounded to tenths.
    static void applyEase(ZoomSegment &zoom, double value);
    static QString easeText(double value);

    const QList<CardChip *> &levelChips() const { return m_levels; }
    CardChip *followChip() const { return m_follow; }
    RowSlider *easeSlider() const { return m_ease; }
    QString easeLabelText() const;
    SliderRow *showFor() const { return m_showFor; }
    // The "Show for" value text: the real length, also past the slider's 20 s, until the slider moves.
    QString showForLabel(double value) const;
    QString showForLabel() const;
    FocusPicker *picker() const { return m_picker; }

private:
    void updateZoom(const std::function<void(ZoomSegment &)> &change);

    QPointer<ProjectDocument> m_doc;
    QUuid m_id;
    CardThumbnails m_thumbnails;
    ZoomSegment m_zoom;
    bool m_refreshing = false;
    QList<CardChip *> m_levels;
    CardChip *m_follow;
    RowSlider *m_ease;
    QLabel *m_easeText;
    SliderRow *m_showFor;
    FocusPicker *m_picker;
};

// The layout body: the "Show" chips, then for a layout change the "Transition" chips and, without a
// camera, the note that camera layouts look like Screen; for the default layout the note that it holds
// until the first change. Each tap is its own undo step.
class LayoutEditor : public QWidget {
    Q_OBJECT

public:
    // `id` empty: the project's default layout.
    LayoutEditor(ProjectDocument *doc, const std::optional<QUuid> &id, QWidget *parent = nullptr);
    ~LayoutEditor() override;

    bool refresh();

    static QString kindLabel(LayoutKind kind);

    const std::vector<CardChip *> &kindChips() const;
    const std::vector<CardChip *> &transitionChips() const; // empty for the default layout
    RPNote *note() const { return m_note; }

private:
    void setLayoutKind(LayoutKind kind);
    void setLayoutTransition(LayoutTransition transition);

    QPointer<ProjectDocument> m_doc;
    std::optional<QUuid> m_id;
    LayoutKind m_kind = LayoutKind::bubble;
    LayoutTransition m_transition = LayoutTransition::slide;
    std::unique_ptr<WrapChips<LayoutKind>> m_kindChips;
    std::unique_ptr<WrapChips<LayoutTransition>> m_transitionChips;
    RPNote *m_note;
};

// The speed body: the six rate chips (lit only on an exact match), "Mute while faster" and "Keep the
// cursor smooth" (noted as applying above 1× unless faster), and the segment's recording length. Each
// change is its own undo step.
class SpeedEditor : public QWidget {
    Q_OBJECT

public:
    static inline const QString slowNote = QStringLiteral("Only applies when the speed is above 1\u00D7");

    SpeedEditor(ProjectDocument *doc, const QUuid &id, QWidget *parent = nullptr);
    ~SpeedEditor() override;

    bool refresh();

    const std::vector<CardChip *> &rateChips() const;
    ToggleRow *muteRow() const { return m_mute; }
    ToggleRow *smoothRow() const { return m_smooth; }
    RPNote *note() const { return m_note; }

private:
    void changeSpeed(const std::function<void(SpeedSegment &)> &change);

    QPointer<ProjectDocument> m_doc;
    QUuid m_id;
    double m_speed = 1;
    bool m_refreshing = false;
    std::unique_ptr<WrapChips<double>> m_rates;
    ToggleRow *m_mute;
    ToggleRow *m_smooth;
    RPNote *m_note;
};

} // namespace corvelle
