#pragma once

#include "app/recording/recording_services.h"

#include <QAbstractButton>
#include <QImage>
#include <QList>
#include <QWidget>

class QLineEdit;

namespace corvelle {

class RecordingController;
class SetupText;

namespace SourcePickers {
// Trims spaces and tabs, lower-cases, and keeps the windows whose application or title contains it;
// all of them for an empty query.
QList<WindowOption> filtered(const QList<WindowOption> &windows, const QString &query);
// "3 of 7 open" while searching (an untrimmed non-empty query), else "7 open · live previews".
QString countText(const QList<WindowOption> &windows, const QString &query);
QString emptyText(bool screenAllowed, const QString &query);
QString displayCountText(int displays);
// "2560 × 1440", the size truncated toward zero.
QString displaySubtitle(const Size &size);
} // namespace SourcePickers

// One selectable source: the thumbnail on a 1.6 : 1 tile (else the application icon at 32 px, half
// opaque), the name row with the 16-px icon, and the subtitle (a blank line of the same height when
// empty). Selected: 2-px accent border, the checkmark badge and the selected fill.
class SourceCell : public QAbstractButton {
    Q_OBJECT

public:
    explicit SourceCell(QWidget *parent = nullptr);

    void setContent(const QImage &image, const QImage &icon, const QString &name, const QString &subtitle);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    const QString &name() const { return m_name; }
    const QImage &image() const { return m_image; }
    // The tile's rectangle in the cell.
    QRectF tileRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double inset() const;

    QImage m_image;
    QImage m_icon;
    QString m_name;
    QString m_subtitle;
    bool m_selected = false;
};

// Cells in two equal columns, 10 apart both ways; the cells are kept and reused as lists change.
class SourceGrid : public QWidget {
public:
    explicit SourceGrid(QWidget *parent = nullptr);
    // `count` cells, created or hidden as needed.
    void setCount(int count);
    SourceCell *cell(int index) const { return m_cells.value(index); }
    int count() const { return m_count; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    QList<SourceCell *> m_cells;
    int m_count = 0;
};

// The display chooser: "Display" with the count, then one cell per listed display.
class DisplayPickerGrid : public QWidget {
    Q_OBJECT

public:
    explicit DisplayPickerGrid(RecordingController &rec, QWidget *parent = nullptr);
    SourceGrid *grid() const { return m_grid; }
    QString countText() const;
    bool showsEmptyText() const;

private:
    void rebuild();
    void refreshSelection();

    RecordingController &m_rec;
    SetupText *m_count;
    SourceGrid *m_grid;
    SetupText *m_empty;
};

// The window chooser: "Window" with the count, the search box, the cells of the filtered windows (or
// the empty text) and the footnote.
class WindowPickerGrid : public QWidget {
    Q_OBJECT

public:
    explicit WindowPickerGrid(RecordingController &rec, QWidget *parent = nullptr);
    void setScreenAllowed(bool allowed);
    QLineEdit *searchField() const { return m_search; }
    SourceGrid *grid() const { return m_grid; }
    QString countText() const;
    QString emptyText() const;
    bool showsEmptyText() const;

private:
    void rebuild();
    void refreshSelection();

    RecordingController &m_rec;
    bool m_screenAllowed = true;
    QList<WindowOption> m_shown;
    SetupText *m_count;
    QWidget *m_searchBox;
    QLineEdit *m_search;
    SourceGrid *m_grid;
    SetupText *m_empty;
};

} // namespace corvelle
