#pragma once

#include "app/ui/sheet_overlay.h"

#include <QList>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>

class QPainter;
class QPrinter;

namespace corvelle {

class AppState;
class LibSearchField;
class StyledButton;

struct ShortcutItem {
    QUuid id = QUuid::createUuid();
    QString name;
    QStringList keys; // one string per cap, in the order shown, named as this platform names them
    QString glyphs;   // the same shortcut in glyphs ("⇧⌘Z"): search finds a row by either
};

struct ShortcutGroup {
    QUuid id = QUuid::createUuid();
    QString title; // in capitals
    QList<ShortcutItem> items;
};

// Keeps the items whose name, or whose caps joined without separator, contain the trimmed, lower-cased
// query; groups left empty go, kept groups are new groups (fresh id) with the same title. An empty
// query returns the groups unchanged.
QList<ShortcutGroup> filterShortcutGroups(const QList<ShortcutGroup> &groups, const QString &query);

// The printed list: every group of both tables, unfiltered, on one 540 × 720 page, black on white.
namespace ShortcutsPrintPage {
constexpr double width = 540;
constexpr double height = 720;
inline const QString jobTitle = QStringLiteral("Wendlow keyboard shortcuts");
// Draws the page into (0, 0, 540, 720) of the painter's coordinates, in points.
void paint(QPainter &painter);
} // namespace ShortcutsPrintPage

// Prints the page on a US Letter printer with 36-pt margins, which leaves the page's 540 × 720.
void printShortcutsPage(QPrinter &printer);
// Asks for a printer with the print dialog (not modal to the event loop) and prints there.
void printShortcuts(QWidget *parent);
// The same page straight into a PDF file, without the dialog; written under a temporary name and
// renamed, so a failure leaves what was there. False when it could not be written.
bool printShortcutsToPdf(const QString &path);

// The keyboard shortcuts sheet's card: a header, the search field, the two columns of the filtered
// tables (or the no-match text) and the Print and Done buttons; exactly 900 wide, as high as its
// content. While the query is not empty the first row of each column is highlighted.
class ShortcutsSheet : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)

public:
    static constexpr int sheetWidth = 900;
    static constexpr double padding = 24;
    static constexpr double sectionSpacing = 20;
    static constexpr double columnSpacing = 40;
    static constexpr double groupSpacing = 22;
    static constexpr double lineSpacing = 2;
    static constexpr double titleGap = 6;
    static constexpr double rowHeight = 30;
    static constexpr double rowPadding = 8;
    static constexpr double capSpacing = 3;
    static constexpr double noMatchHeight = 120;

    static const QList<ShortcutGroup> &leftGroups();
    static const QList<ShortcutGroup> &rightGroups();

    explicit ShortcutsSheet(QWidget *parent = nullptr);

    QString query() const { return m_query; }
    void setQuery(const QString &query);

    QList<ShortcutGroup> shownLeftGroups() const { return m_left; }
    QList<ShortcutGroup> shownRightGroups() const { return m_right; }
    bool highlights() const { return !m_query.isEmpty(); }
    QString noMatchText() const;

    LibSearchField *searchField() const { return m_search; }
    StyledButton *printButton() const { return m_print; }
    StyledButton *doneButton() const { return m_done; }

    // The print action; by default the print dialog. Tests print to a file instead.
    void setPrintAction(std::function<void()> action) { m_printAction = std::move(action); }

    QSize sizeHint() const override;

Q_SIGNALS:
    void queryChanged();
    void doneClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    double columnHeight(const QList<ShortcutGroup> &groups) const;
    double resultsHeight() const;
    void paintColumn(
        QPainter &painter, const QList<ShortcutGroup> &groups, double x, double y, double width) const;

    QString m_query;
    QList<ShortcutGroup> m_left;
    QList<ShortcutGroup> m_right;
    LibSearchField *m_search;
    StyledButton *m_print;
    StyledButton *m_done;
    std::function<void()> m_printAction;
};

// The sheet as the main window's layer: shown while the central state's showShortcuts holds, taking
// over a prepared search from the library state's shortcutsQuery (and clearing it) on each
// presentation, which starts with an empty query otherwise. "Done" and Return clear showShortcuts. A sheet
// asked for while another window is active (Settings' "All shortcuts") raises and activates its window.
class ShortcutsOverlay : public SheetOverlay {
    Q_OBJECT

public:
    ShortcutsOverlay(AppState &app, QWidget *parent);

    ShortcutsSheet *sheet() const { return m_sheet; }

private:
    void follow();

    AppState &m_app;
    ShortcutsSheet *m_sheet;
};

} // namespace corvelle
