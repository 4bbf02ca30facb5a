#pragma once

#include "app/ui/binding.h"
#include "core/model/project.h"

#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace corvelle {

class ProjectDocument;

// The Overlays tab between its controls and the open project: per control a getter that reads the
// document's project and a setter that writes one value, after its conversion, through one document
// edit with the control's undo key; plus the tab's two style selections and its style-list actions.
// No widget: the tab's widgets only call these. Without a document getters read a new project's values
// and setters do nothing.
class OverlaysBindings {
public:
    explicit OverlaysBindings(ProjectDocument *document = nullptr);

    void setDocument(ProjectDocument *document);
    ProjectDocument *document() const { return m_document; }
    const Project &project() const;

    // Cursor.
    static const QList<CursorKind> &cursorKinds();
    static QString cursorKindTitle(CursorKind kind); // "Arrow", "White arrow", "Dot", "Hidden"
    Binding<CursorKind> cursorKind();
    Binding<double> cursorSize(); // 0.6 … 3, as stored
    Binding<double> smoothing(); // 0 … 100, the stored fraction × 100
    Binding<bool> hideWhenIdle();
    Binding<double> idleDelay(); // 1 … 8 seconds
    bool showsIdleDelay() const;
    static QString sizeText(double value); // "1.5×"
    static QString smoothingText(double value); // "60%"
    static QString delayText(double value); // "2.5s"

    // Click effect.
    static const QList<ClickEffect> &clickEffects();
    static QStringList clickEffectTitles();
    Binding<ClickEffect> clickEffect();
    Binding<RGBA> clickColor();
    bool showsClickColor() const;
    static const QList<RGBA> &clickColors();

    // Keystrokes; all four share one key.
    Binding<bool> keystrokes();
    Binding<KeystrokeMode> keystrokeMode();
    Binding<VerticalSide> keystrokePosition();
    Binding<QString> keystrokeStyle();
    // Every text style's name in list order, duplicates included.
    QStringList keystrokeStyleOptions() const;
    bool showsKeystrokeDetails() const;

    // Style lists. The selections are view state: at most one open editor per list.
    std::optional<QUuid> selText;
    std::optional<QUuid> selShape;
    void toggleTextSelection(const QUuid &id);
    void toggleShapeSelection(const QUuid &id);
    QUuid addTextStyle();
    QUuid addShapeStyle();
    void deleteTextStyle(const QUuid &id);
    void deleteShapeStyle(const QUuid &id);
    bool canDeleteTextStyle() const;
    bool canDeleteShapeStyle() const;
    // The harness's request: the second style of each list opens (none with fewer than two).
    void openDemoStyles();
    // An editor shows while its style exists and is selected.
    bool textEditorOpen(const QUuid &id) const;
    bool shapeEditorOpen(const QUuid &id) const;
    void clearSelections();

    // One text style's editor; the key is "tstyle." + the style's UUID.
    static const QStringList &fontOptions();
    static const QList<TextSize> &textSizes();
    static QStringList textSizeTitles();
    static const QList<TextWeight> &textWeights();
    static QStringList textWeightTitles();
    static const QList<TextBackground> &textBackgrounds();
    static QStringList textBackgroundTitles();
    static const QList<RGBA> &textColors();
    std::optional<TextStyleDef> textStyle(const QUuid &id) const;
    Binding<QString> textFont(const QUuid &id);
    Binding<TextSize> textSize(const QUuid &id);
    Binding<TextWeight> textWeight(const QUuid &id);
    Binding<RGBA> textColor(const QUuid &id);
    Binding<TextBackground> textBackground(const QUuid &id);

    // One shape style's editor; the key is "sstyle." + the style's UUID.
    static const QList<ShapeKind> &shapeKinds(); // box, circle, arrow only
    static QStringList shapeKindTitles();
    static const QList<ShapeLine> &shapeLines();
    static QStringList shapeLineTitles();
    static const QList<ShapeFill> &shapeFills();
    static QStringList shapeFillTitles();
    static const QList<RGBA> &shapeColors();
    std::optional<ShapeStyleDef> shapeStyle(const QUuid &id) const;
    Binding<ShapeKind> shapeKind(const QUuid &id);
    Binding<ShapeLine> shapeLine(const QUuid &id);
    Binding<RGBA> shapeColor(const QUuid &id);
    Binding<ShapeFill> shapeFill(const QUuid &id);

private:
    QPointer<ProjectDocument> m_document;
};

// A chip row's index of `value` in `options`, -1 when it is none of them.
template <typename T> int indexOf(const QList<T> &options, const T &value)
{
    return int(options.indexOf(value));
}

} // namespace corvelle
