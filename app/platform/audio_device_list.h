#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace corvelle {

// One PulseAudio source or sink: `id` its name (what a recorder opens), `name` its description.
struct AudioDevice {
    QString id;
    QString name;

    friend bool operator==(const AudioDevice &, const AudioDevice &) = default;
};

// The sound devices of the PulseAudio server, published on the GUI thread and kept current as
// devices come and go. Microphones are the sources that are not monitors, in the server's order;
// the system sound is the monitor source of the default sink. The server is talked to on its own
// thread; without a server, or once it has gone, the lists are empty and the connection is tried
// again every few seconds.
class AudioDeviceList : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<corvelle::AudioDevice> microphones READ microphones NOTIFY devicesChanged)
    Q_PROPERTY(QList<corvelle::AudioDevice> outputs READ outputs NOTIFY devicesChanged)
    Q_PROPERTY(QString defaultMicrophoneID READ defaultMicrophoneID NOTIFY devicesChanged)
    Q_PROPERTY(QString systemSoundID READ systemSoundID NOTIFY devicesChanged)
    Q_PROPERTY(bool connected READ isConnected NOTIFY devicesChanged)

public:
    // `server` is a PULSE_SERVER value; empty for the default server of the session.
    explicit AudioDeviceList(const QString &server = {}, QObject *parent = nullptr);
    ~AudioDeviceList() override;

    QList<AudioDevice> microphones() const { return m_microphones; }
    QList<AudioDevice> outputs() const { return m_outputs; }
    // The server's default source when it is a microphone; empty otherwise.
    QString defaultMicrophoneID() const { return m_defaultMicrophoneID; }
    // The source that carries the sound of other applications; empty when there is no sink.
    QString systemSoundID() const { return m_systemSoundID; }
    bool isConnected() const { return m_connected; }

Q_SIGNALS:
    // One signal for the whole set, published after each complete listing that changed something.
    void devicesChanged();

protected:
    struct NoBackend { };
    AudioDeviceList(NoBackend, QObject *parent);
    void publish(bool connected, const QList<AudioDevice> &microphones, const QList<AudioDevice> &outputs,
        const QString &defaultMicrophoneID, const QString &systemSoundID);

private:
    struct Backend;
    friend struct Backend;
    std::unique_ptr<Backend> m_backend;
    bool m_connected = false;
    QList<AudioDevice> m_microphones;
    QList<AudioDevice> m_outputs;
    QString m_defaultMicrophoneID;
    QString m_systemSoundID;
};

} // namespace corvelle
