#pragma once

// Stand-ins for the platform's source lists, for tests of what consumes them: each is the real
// list type without a back-end, so it publishes exactly what the test gives it, on the GUI thread,
// with the same change signals. By default refresh() answers at once; setDeferred(true) makes it
// answer from the event loop, as the real lists do.
#include "app/platform/audio_device_list.h"
#include "app/platform/camera_list.h"
#include "app/platform/display_list.h"
#include "app/platform/window_list.h"
#include "support/wait_until.h"

#include <QTimer>

namespace corvelle::test {

template <typename Base, typename Item> class FakeListBase : public Base {
public:
    // What the next refresh() answers (without publishing now).
    void setAnswer(const QList<Item> &items) { m_answer = items; }
    void setDeferred(bool deferred) { m_deferred = deferred; }
    int refreshCount() const { return m_refreshCount; }

    void refresh() override
    {
        ++m_refreshCount;
        if (m_deferred)
            QTimer::singleShot(0, this, [this, answer = m_answer] { this->publish(answer); });
        else
            this->publish(m_answer);
    }

protected:
    explicit FakeListBase(const QList<Item> &items, QObject *parent)
        : Base(typename Base::NoBackend {}, parent)
        , m_answer(items)
    {
        this->publish(items);
    }
    QList<Item> m_answer;
    bool m_deferred = false;
    int m_refreshCount = 0;
};

class FakeDisplayList : public FakeListBase<DisplayList, DisplayInfo> {
public:
    explicit FakeDisplayList(const QList<DisplayInfo> &displays = {}, QObject *parent = nullptr)
        : FakeListBase(displays, parent)
    {
    }
    // Publishes now (a monitor plugged in or out) and answers the same from then on.
    void setDisplays(const QList<DisplayInfo> &displays)
    {
        m_answer = displays;
        publish(displays);
    }
};

class FakeWindowList : public FakeListBase<WindowList, WindowInfo> {
public:
    explicit FakeWindowList(const QList<WindowInfo> &windows = {}, QObject *parent = nullptr)
        : FakeListBase(windows, parent)
    {
    }
    void setWindows(const QList<WindowInfo> &windows)
    {
        m_answer = windows;
        publish(windows);
    }
};

class FakeCameraList : public FakeListBase<CameraList, CameraInfo> {
public:
    explicit FakeCameraList(const QList<CameraInfo> &cameras = {}, QObject *parent = nullptr)
        : FakeListBase(cameras, parent)
    {
    }
    void setCameras(const QList<CameraInfo> &cameras)
    {
        m_answer = cameras;
        publish(cameras);
    }
};

class FakeAudioDeviceList : public AudioDeviceList {
public:
    // Starts connected with the given devices; the default microphone is the first one, the system
    // sound "speakers.monitor" when there is an output.
    explicit FakeAudioDeviceList(const QList<AudioDevice> &microphones = {},
        const QList<AudioDevice> &outputs = {}, QObject *parent = nullptr)
        : AudioDeviceList(NoBackend {}, parent)
    {
        setDevices(microphones, outputs, microphones.isEmpty() ? QString() : microphones.first().id,
            outputs.isEmpty() ? QString() : QStringLiteral("speakers.monitor"));
    }
    void setDevices(const QList<AudioDevice> &microphones, const QList<AudioDevice> &outputs,
        const QString &defaultMicrophoneID, const QString &systemSoundID)
    {
        publish(true, microphones, outputs, defaultMicrophoneID, systemSoundID);
    }
    // The sound server went away.
    void setDisconnected() { publish(false, {}, {}, {}, {}); }
};

} // namespace corvelle::test
