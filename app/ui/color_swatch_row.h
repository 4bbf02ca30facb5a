#pragma once

#include "app/ui/binding.h"
#include "core/model/rgba.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace corvelle {

class StyledButton;
class ColorSwatchEditor;

// A row of colour swatches: the caller's presets, then the user's custom colours (user default
// "produce.customColors", oldest first, at most 8), then a "+" that opens an inline editor with a
// saturation–brightness square, a hue bar and a hex field. A swatch click writes the selection at
// once; a colour made in the editor is written, and remembered as a custom colour, only on "Add".
//
// The row's own state (open or not, the editor's hex text, the remembered hue, the custom list it
// read) starts afresh whenever the row is shown anew, as a row created anew would.
class ColorSwatchRow : public QWidget {
    Q_OBJECT

public:
    static constexpr double lineHeight = 28;
    static constexpr double swatchSide = 20;
    static constexpr double ringSide = 28;
    static constexpr double spacing = 6;
    static constexpr double editorWidth = 220;
    static constexpr double editorGap = 10;
    static constexpr int maximumCustom = 8;
    static inline const QString defaultsKey = QStringLiteral("produce.customColors");
    static inline const QString initialHex = QStringLiteral("#7B61FF");
    static constexpr double initialHueMemory = 0.7;

    struct HSB {
        double hue = 0;
        double saturation = 0;
        double brightness = 0;
    };

    ColorSwatchRow(QList<RGBA> colors, Binding<RGBA> selection, std::optional<QString> label = std::nullopt,
        QWidget *parent = nullptr);
    ~ColorSwatchRow() override;

    // Six hex digits, either case, after trimming spaces and tabs and one optional "#"; alpha 1.
    static std::optional<RGBA> parseHex(const QString &text);
    static QStringList savedCustomColors();
    static void saveCustomColors(const QStringList &colors);

    // Asks the next row that comes on screen to open its editor. Rows shown in one turn of the event
    // loop settle it on the next: the top-most of them still visible takes it. GUI thread only.
    static void setOpenEditorOnNextAppear(bool open);
    static bool openEditorOnNextAppear();
    // Told when a hex field starts and stops being edited (the one-key shortcuts stay off meanwhile).
    static void setTypingHook(std::function<void(bool typing)> hook);

    QList<RGBA> swatches() const;
    HSB editorHSB() const;
    void setEditorColor(double hue, double saturation, double brightness);
    void toggleEditor();
    void cancelEditor();
    void addCustomColor();

    bool adding() const { return m_adding; }
    QString hex() const { return m_hex; }
    void setHex(const QString &hex);
    double hueMemory() const { return m_hueMemory; }
    QStringList custom() const { return m_custom; }
    RGBA selection() const;
    // The colour the editor works on: the hex text when it parses, else the selection.
    RGBA workingColor() const;

    // Back to the state of a new row: closed, "#7B61FF", hue 0.7, the custom list read again.
    void reset();
    // Re-reads the selection.
    void refresh();

    // Where the line draws swatch `index` and the "+" (widget coordinates).
    QRectF swatchRect(int index) const;
    QRectF plusRect() const;
    ColorSwatchEditor *editor() const { return m_editor; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void openChanged(bool open);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    friend class ColorSwatchEditor;
    void setAdding(bool adding);
    void editorStateChanged();
    int hitSwatch(QPointF point) const;
    double swatchesWidth() const;
    static void settleOpenRequest();

    QList<RGBA> m_colors;
    Binding<RGBA> m_selection;
    std::optional<QString> m_label;
    bool m_adding = false;
    QString m_hex = initialHex;
    double m_hueMemory = initialHueMemory;
    QStringList m_custom;
    int m_pressed = -2; // -1 the "+", -2 nothing
    // The selection the last paint drew: a refresh that leaves it repaints nothing.
    std::optional<RGBA> m_shownSelection;
    ColorSwatchEditor *m_editor;
};

// The inline editor of a ColorSwatchRow: square, hue bar, preview and hex field, the message for text
// that does not parse, "Cancel" and "Add". 220 wide, padded 10 on #222229 with a #34343E border.
class ColorSwatchEditor : public QWidget {
    Q_OBJECT

public:
    static constexpr double padding = 10;
    static constexpr double squareHeight = 96;
    static constexpr double hueHeight = 14;
    static constexpr double hueStrip = 10;
    static constexpr double hueKnob = 14;
    static inline const QString badHexMessage = QStringLiteral("Enter 6 hex digits, like #3B2F7A.");

    explicit ColorSwatchEditor(ColorSwatchRow *row);

    QRectF squareRect() const;
    QRectF hueRect() const;
    QRectF previewRect() const;
    QLineEdit *hexField() const { return m_field; }
    StyledButton *addButton() const { return m_add; }
    StyledButton *cancelButton() const { return m_cancel; }
    bool showsMessage() const;

    // Hue for a press at x on the bar (t = (x − 7) ÷ (W − 14), clamped).
    static double hueAt(double x, double width);

    void sync();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Drag { none, square, hue };
    void dragTo(QPointF point);
    double messageHeight() const;

    ColorSwatchRow *m_row;
    QLineEdit *m_field;
    StyledButton *m_cancel;
    StyledButton *m_add;
    Drag m_drag = Drag::none;
};

} // namespace corvelle
