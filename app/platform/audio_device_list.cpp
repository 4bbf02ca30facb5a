/*
 * Keeps the last published set of sound devices: publish() returns early when all five values are
 * unchanged, and otherwise stores them all before its one signal, so a slot never reads a
 * half-updated set.
 */
#include "app/platform/audio_device_list.h"

namespace corvelle {

void AudioDeviceList::publish(bool connected, const QList<AudioDevice> &microphones,
    const QList<AudioDevice> &outputs, const QString &defaultMicrophoneID, const QString &systemSoundID)
{
    if (connected == m_connected && microphones == m_microphones && outputs == m_outputs
        && defaultMicrophoneID == m_defaultMicrophoneID && systemSoundID == m_systemSoundID)
        return;
    m_connected = connected;
    m_microphones = microphones;
    m_outputs = outputs;
    m_defaultMicrophoneID = defaultMicrophoneID;
    m_systemSoundID = systemSoundID;
    Q_EMIT devicesChanged();
}

} // namespace corvelle
