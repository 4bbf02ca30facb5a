#include "app/window/auxiliary_windows.h"

#include "app/ui/focus_order.h"
#include "app/ui/focus_ring.h"
#include "app/window/window_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHash>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace corvelle::AuxiliaryWindows {

namespace {

const QColor background(19, 19, 24);

// A top-level window that hides instead of closing and keeps its frame in the settings.
class AuxiliaryWindow : public QWidget
{
public:
    explicit AuxiliaryWindow(const QString &id)
        : QWidget(nullptr, Qt::Window)
        , m_key(QStringLiteral("window.") + id)
    {
        setObjectName(id);
        setAttribute(Qt::WA_DeleteOnClose, false);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, background);
        setPalette(palette);
        setAutoFillBackground(true);
        FocusRing::install();
    }

    bool restoreFrame() { return WindowFrame::restore(*this, m_key); }

    void saveFrame() { WindowFrame::save(*this, m_key); }

protected:
    void hideEvent(QHideEvent *event) override
    {
        saveFrame();
        QWidget::hideEvent(event);
    }
    void closeEvent(QCloseEvent *event) override
    {
        saveFrame();
        hide();
        event->ignore();
    }
    bool focusNextPrevChild(bool next) override
    {
        // Tab follows the reading order of what shows, inside the card or menu that holds the keyboard.
        return FocusOrder::move(FocusOrder::scopeFor(this), next);
    }

private:
    QString m_key;
};

QHash<QString, QPointer<AuxiliaryWindow>> &registry()
{
    static QHash<QString, QPointer<AuxiliaryWindow>> windows;
    return windows;
}

void present(QWidget *window, bool windowshot)
{
    if (windowshot) {
        window->setAttribute(Qt::WA_ShowWithoutActivating, true);
        window->show();
        window->lower();
        return;
    }
    window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

QWidget *openWindow(const QString &id, const QString &title, QSize size, QSize minSize,
                    const ContentFactory &content, bool windowshot)
{
    if (AuxiliaryWindow *existing = registry().value(id)) {
        present(existing, windowshot);
        return existing;
    }
    auto *window = new AuxiliaryWindow(id);
    window->setWindowTitle(title);
    window->setMinimumSize(minSize);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    if (QWidget *view = content ? content() : nullptr)
        layout->addWidget(view);
    window->resize(size);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        window->move(available.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    if (id == QLatin1String("presets")) {
        if (AuxiliaryWindow *settings = registry().value(QStringLiteral("settings"))) {
            // Tops aligned, 20 points right of the settings window's right edge.
            const QRect frame = settings->frameGeometry();
            window->move(frame.right() + 1 + 20, frame.top());
        }
    }
    window->restoreFrame();
    registry().insert(id, window);
    present(window, windowshot);
    return window;
}

QWidget *window(const QString &id)
{
    return registry().value(id);
}

void closeAuxiliaryWindows()
{
    for (const QPointer<AuxiliaryWindow> &window : std::as_const(registry())) {
        if (window)
            window->hide();
    }
}

void saveFrames()
{
    // A hidden window's frame was saved as it hid: since then the window manager reparented it to the
    // root at its frame's corner, so its geometry no longer says where its client was.
    for (const QPointer<AuxiliaryWindow> &window : std::as_const(registry())) {
        if (window && window->isVisible())
            window->saveFrame();
    }
}

} // namespace corvelle::AuxiliaryWindows
