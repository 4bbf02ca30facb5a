#pragma once

#include "core/model/callout.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace corvelle {

class AppState;
class CardChip;
class ColorSwatchRow;
class ProjectDocument;
class SliderRow;
template <typename T> class WrapChips;

// The callout body of the edit card: for a text callout the text field, its style chips, "Size",
// "Color" and "Animate"; for a shape its style chips and, unless it is a spotlight or a blur, "Line",
// "Color" and the fill chips; for an uploaded SVG only a note; then "Show for" for every callout.
// Every write is one edit keyed "callout." + the callout's id. Built once per selected id and refreshed
// in place: the text field is set only when its text differs and it has no focus, so typing keeps the
// cursor; the style rows are remade only when the project's style list changes.
class CalloutEditor : public QWidget {
    Q_OBJECT

public:
    static inline const QString freshText = QStringLiteral("Your text");
    static QList<RGBA> textColors();
    static QList<RGBA> shapeColors();

    CalloutEditor(AppState &app, ProjectDocument *doc, const QUuid &id, QWidget *parent = nullptr);
    ~CalloutEditor() override;

    // Shows the callout as it now stands; false (and hidden) when no callout has the id.
    bool refresh();

    static QString coalesceKey(const QUuid &id);

    QLineEdit *textField() const { return m_field; }
    // The chips of the style row shown (text or shape), in order.
    std::vector<CardChip *> styleChips() const;
    std::vector<CardChip *> sizeChips() const;
    std::vector<CardChip *> animateChips() const;
    std::vector<CardChip *> lineChips() const;
    CardChip *outlineChip() const { return m_outline; }
    CardChip *dimChip() const { return m_dim; }
    ColorSwatchRow *colorRow() const; // of the kind shown; null when none is shown
    QLabel *svgNote() const { return m_svgNote; }
    SliderRow *showFor() const { return m_showFor; }
    // The "Show for" value text: the real length, also past the slider's 20 s, until the slider moves.
    QString showForLabel(double value) const;
    QString showForLabel() const;
    // The labelled rows shown ("Size", "Color", …), in order.
    QStringList rowLabels() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildText();
    void buildShape();
    void rebuildStyleChips(bool text);
    QWidget *calloutRow(QWidget *parent, const QString &label, QWidget *content);
    QWidget *makeColorRow(QWidget *parent, ColorSwatchRow *swatches);
    void updateCalloutField(const std::function<void(Callout &)> &change);
    void setTyping(bool typing);
    void focusFieldSoon();

    AppState &m_app;
    QPointer<ProjectDocument> m_doc;
    QUuid m_id;
    const QUuid m_noStyle = QUuid::createUuid();
    Callout m_callout;
    ResolvedText m_text;
    ResolvedShape m_shape;
    bool m_refreshing = false;
    bool m_typing = false;
    bool m_focusAsked = false;
    bool m_focusPending = false;
    std::optional<CalloutKind> m_builtKind;

    QWidget *m_textPart = nullptr;
    QLineEdit *m_field = nullptr;
    QWidget *m_shapePart = nullptr;
    QWidget *m_shapeLook = nullptr;
    QLabel *m_svgNote = nullptr;

    // The style row: (id, name) pairs it was built for, its host and chips.
    QList<std::pair<QUuid, QString>> m_styleList;
    QWidget *m_styleHost = nullptr;
    QVBoxLayout *m_styleBox = nullptr;
    std::shared_ptr<WrapChips<QUuid>> m_styleChips;

    std::unique_ptr<WrapChips<TextSize>> m_sizeChips;
    std::unique_ptr<WrapChips<QString>> m_animateChips;
    std::unique_ptr<WrapChips<ShapeLine>> m_lineChips;
    ColorSwatchRow *m_textColor = nullptr;
    ColorSwatchRow *m_shapeColor = nullptr;
    CardChip *m_outline = nullptr;
    CardChip *m_dim = nullptr;
    SliderRow *m_showFor;
};

} // namespace corvelle
