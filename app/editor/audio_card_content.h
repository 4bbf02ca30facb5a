#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace corvelle {

class AppState;
class ProjectDocument;
class SliderRow;
class ToggleRow;

// The audio edit card's body: the microphone section (header, volume, "Reduce noise", mute) and the
// system-audio section (header, volume, mute), each shown when the main recording has that file, or
// "This recording has no audio." when neither shows. Built once; refresh() sets every value from the
// open document's project and shows or hides the rows. The developer harness can force both sections
// on (and the message off) for the rest of the run.
class AudioCardContent : public QWidget
{
    Q_OBJECT

public:
    static bool forceAllRows();
    static void setForceAllRows(bool force);

    AudioCardContent(AppState &app, QWidget *parent = nullptr);

    void refresh();

    // The rows shown, in order, for tests and the card's text listing.
    QList<QWidget *> shownRows() const;
    SliderRow *micVolume() const { return m_micVolume; }
    ToggleRow *noiseReduction() const { return m_noise; }
    ToggleRow *micMute() const { return m_micMute; }
    SliderRow *systemVolume() const { return m_systemVolume; }
    ToggleRow *systemMute() const { return m_systemMute; }

    // "73%": the slider's value truncated toward zero.
    static QString percentText(double value);

private:
    void follow();

    AppState &m_app;
    QPointer<ProjectDocument> m_doc;
    QList<QMetaObject::Connection> m_docConnections;
    bool m_refreshing = false;
    QList<QWidget *> m_micRows;
    QList<QWidget *> m_systemRows;
    QLabel *m_noAudio;
    SliderRow *m_micVolume;
    ToggleRow *m_noise;
    ToggleRow *m_micMute;
    SliderRow *m_systemVolume;
    ToggleRow *m_systemMute;
};

} // namespace corvelle
