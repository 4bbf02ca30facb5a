#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace corvelle {

class AppState;
class ExportCenter;
class ExportStatusPill;
class ModeSwitch;

// The 58-pt strip across the top of the main window: the brand at the left; at the right the open
// project's name and saved tag (editor pane with a document), the export pill and, on the record
// pane, the hot-key hint; the mode switch centred over the whole bar. Laid out by hand on every
// change of what it shows.
class TopBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int barHeight = 58;
    // Makes the project name field and saved tag for the open document (their subsystem registers it).
    using TitleFactory = std::function<QWidget *(AppState &app, QWidget *parent)>;
    static void registerProjectTitle(TitleFactory factory);
    // Makes the brand mark, 22 x 22 (the brand's own code registers it at start-up).
    using MarkFactory = std::function<QWidget *(QWidget *parent)>;
    static void registerMark(MarkFactory factory);

    static const QString recordHint; // "Ctrl+Alt+Super+R to record"

    explicit TopBar(AppState &app, QWidget *parent = nullptr);

    void setExportCenter(ExportCenter *exports);

    ModeSwitch *modeSwitch() const { return m_modeSwitch; }
    ExportStatusPill *exportPill() const { return m_pill; }
    bool showsHint() const;
    bool showsProjectTitle() const;
    QRectF hintRect() const { return m_hintRect; }
    QRectF brandRect() const { return m_brandRect; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();

    AppState &m_app;
    ModeSwitch *m_modeSwitch;
    ExportStatusPill *m_pill;
    QWidget *m_mark = nullptr;
    QPointer<QWidget> m_title;
    QRectF m_hintRect;
    QRectF m_brandRect;
};

// Gives the top bar its brand mark (the still 22-point AppMark). Called once at start-up.
void registerBrandMark();

} // namespace corvelle
