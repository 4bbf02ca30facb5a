#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace corvelle {

// What the export views ask of the desktop: the clipboard, the file manager, the browser and the
// event sounds. One instance serves the application; tests put their own in its place.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // The file itself on the clipboard, so it can be pasted in a file manager or a chat.
    virtual void copyFile(const QString &path) = 0;
    virtual void copyText(const QString &text) = 0;
    // Shows the file selected in the file manager, or its folder when no file manager takes the request.
    virtual void reveal(const QString &path) = 0;
    virtual void openUrl(const QUrl &url) = 0;
    // A freedesktop sound-theme event ("complete"); silence where no sound server runs.
    virtual void playSound(const QString &eventId) = 0;

    // The desktop's own services, or the ones a test installed.
    static DesktopServices &current();
    // Installs services for the whole process (null: the desktop's own again). The caller keeps them.
    static void install(DesktopServices *services);

    // The video site's upload page: the build's "UploadPageURL", which the environment variable of the
    // same name overrides; empty when none is configured.
    static QString uploadPageAddress();
};

// The real desktop: QClipboard (with the GNOME copied-files list), org.freedesktop.FileManager1
// ShowItems over the session bus, the default browser, libcanberra.
class SystemDesktopServices : public DesktopServices {
public:
    SystemDesktopServices();
    ~SystemDesktopServices() override;

    void copyFile(const QString &path) override;
    void copyText(const QString &text) override;
    void reveal(const QString &path) override;
    void openUrl(const QUrl &url) override;
    void playSound(const QString &eventId) override;

    // Where folders and pages are opened (the desktop's default handler unless set).
    void setUrlOpener(std::function<void(const QUrl &)> opener) { m_opener = std::move(opener); }

private:
    std::function<void(const QUrl &)> m_opener;
    struct Sounds;
    std::shared_ptr<Sounds> m_sounds;
};

} // namespace corvelle
