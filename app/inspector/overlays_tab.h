#pragma once

#include "app/inspector/inspector_page.h"
#include "app/inspector/overlays_bindings.h"

#include <QHash>
#include <QPointer>
#include <QUuid>

class QVBoxLayout;

namespace corvelle {

class Chips;
class ColorSwatchRow;
class CursorKindTiles;
class RPDropdown;
class RPRow;
class RPSection;
class RPSlider;
class RPToggle;
class StyledButton;
class StyleListSection;

// The inspector's Overlays tab: the Cursor, Click effect and Keystrokes sections and the text and
// shape style lists. Every control reads and writes through OverlaysBindings; conditional rows are
// shown and hidden in place.
class OverlaysTab : public InspectorPage {
    Q_OBJECT

public:
    explicit OverlaysTab(QWidget *parent = nullptr);
    ~OverlaysTab() override;

    void setDocument(ProjectDocument *document) override;
    void refresh() override;
    void startAsNew() override;

    OverlaysBindings &bindings() { return m_bindings; }
    // The harness's request: the second style of each list opens.
    void openDemoStyles();

    // For tests and the harness.
    CursorKindTiles *cursorTiles() const { return m_tiles; }
    RPSlider *sizeSlider() const { return m_size; }
    RPSlider *smoothingSlider() const { return m_smoothing; }
    RPSlider *afterSlider() const { return m_after; }
    RPToggle *idleToggle() const { return m_idle; }
    Chips *clickChips() const { return m_click; }
    ColorSwatchRow *clickColorRow() const { return m_clickColor; }
    RPToggle *keystrokesToggle() const { return m_keystrokes; }
    QWidget *keystrokeDetails() const { return m_keyDetails; }
    RPDropdown *keystrokeStyle() const { return m_keyStyle; }
    StyleListSection *textStyles() const { return m_textStyles; }
    StyleListSection *shapeStyles() const { return m_shapeStyles; }

private:
    OverlaysBindings m_bindings;
    QPointer<ProjectDocument> m_document;
    CursorKindTiles *m_tiles;
    RPSlider *m_size;
    RPSlider *m_smoothing;
    RPToggle *m_idle;
    RPSlider *m_after;
    Chips *m_click;
    ColorSwatchRow *m_clickColor;
    RPToggle *m_keystrokes;
    QWidget *m_keyDetails;
    Chips *m_keyMode;
    Chips *m_keyPosition;
    RPDropdown *m_keyStyle;
    StyleListSection *m_textStyles;
    StyleListSection *m_shapeStyles;
};

// The four cursor kind tiles in one painted row: 58 high, 6 apart, each a glyph over its title.
class CursorKindTiles : public QWidget {
    Q_OBJECT

public:
    static constexpr double height = 58;
    static constexpr double spacing = 6;

    explicit CursorKindTiles(Binding<CursorKind> kind, QWidget *parent = nullptr);
    QRectF tileRect(int index) const;
    // The title's lines in a tile `width` wide: one line when it fits, else broken at its last
    // fitting space onto two, each elided at the end if still too wide.
    static QStringList labelLines(const QString &title, double width);
    QSize sizeHint() const override { return { 280, int(height) }; }
    // Re-reads the kind; repaints only when it is not the one shown.
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int tileAt(QPointF point) const;
    CursorKind current() const;

    Binding<CursorKind> m_kind;
    std::optional<CursorKind> m_shown;
    int m_pressed = -1;
};

// The fixed key-cap illustration under the keystroke settings: ⌘ ⇧ 4 on a sunken strip.
class KeyCapStrip : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return { 200, 42 }; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One of the two style lists: a row per style (its sample and name) with the style's editor under the
// selected one, the "New style" button and the section's note. Rows are kept per style id: a style
// that leaves is hidden at once and deleted later, so a control is never destroyed while it is used.
class StyleListSection : public QWidget {
    Q_OBJECT

public:
    enum class Kind { text, shape };

    StyleListSection(Kind kind, OverlaysBindings &bindings, QWidget *parent = nullptr);

    void refresh();
    // The style rows in list order (for tests).
    QList<QWidget *> rows() const;
    QWidget *editorOf(const QUuid &id) const;
    QWidget *rowOf(const QUuid &id) const;
    StyledButton *newStyleButton() const { return m_newStyle; }
    StyledButton *deleteButtonOf(const QUuid &id) const;

private:
    struct Entry;
    Entry *makeEntry(const QUuid &id);
    QList<QUuid> ids() const;

    Kind m_kind;
    OverlaysBindings &m_bindings;
    QVBoxLayout *m_list;
    StyledButton *m_newStyle;
    QHash<QUuid, Entry *> m_entries;
};

} // namespace corvelle
