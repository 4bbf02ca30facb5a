/*
 * Shows and edits the volume, mute and noise settings of the open project. Data runs in a circle:
 * a control's signal calls a setter of the document, the document's projectChanged leads to
 * refresh(), and refresh() puts the stored values back into the controls with m_refreshing set, so
 * that this does not count as an edit. follow() moves the card to another document when the app's
 * document changes.
 */
#include "app/editor/audio_card_content.h"

#include "app/document/project_document.h"
#include "app/state/app_state.h"
#include "app/ui/slider_row.h"
#include "app/ui/theme.h"
#include "app/ui/toggle_row.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace corvelle {

namespace {

bool forced = false; // GUI thread only

const QString busySubtitle = QStringLiteral("Processing with voice isolation…");
const QString idleSubtitle = QStringLiteral("Voice isolation, on this computer");

QLabel *header(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = Theme::font(10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: #8A8A96;"));
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

bool AudioCardContent::forceAllRows()
{
    return forced;
}

// Only stores the flag: a card already built shows the change at its next refresh().
void AudioCardContent::setForceAllRows(bool force)
{
    forced = force;
}

QString AudioCardContent::percentText(double value)
{
    // Converting NaN or an infinity to an integer is undefined in C++, so these show as 0%.
    if (!std::isfinite(value))
        value = 0;
    // A stored 0.29 comes back as 28.999999999999996: truncate what the slider means, not the rounding.
    return QString::number((long long)std::trunc(value + 1e-9)) + QLatin1Char('%');
}

AudioCardContent::AudioCardContent(AppState &app, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Every control writes on each change; the slider keys merge one drag into one undo step.
    m_micVolume = new SliderRow(QStringLiteral("Volume"), 100, 0, 200, &AudioCardContent::percentText, {}, this);
    m_noise = new ToggleRow(QStringLiteral("Reduce noise"), idleSubtitle, this);
    m_micMute = new ToggleRow(QStringLiteral("Mute"), std::nullopt, this);
    m_systemVolume = new SliderRow(QStringLiteral("Volume"), 70, 0, 200, &AudioCardContent::percentText, {}, this);
    m_systemMute = new ToggleRow(QStringLiteral("Mute"), std::nullopt, this);
    m_micRows = { header(QStringLiteral("MICROPHONE"), this), m_micVolume, m_noise, m_micMute };
    m_systemRows = { header(QStringLiteral("SYSTEM AUDIO"), this), m_systemVolume, m_systemMute };
    m_noAudio = new QLabel(QStringLiteral("This recording has no audio."), this);
    m_noAudio->setFont(Theme::bodyFont());
    m_noAudio->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::textSecondary().name(QColor::HexArgb)));
    m_noAudio->setWordWrap(true);
    for (QWidget *row : m_micRows + m_systemRows)
        column->addWidget(row);
    column->addWidget(m_noAudio);
    for (QWidget *row : m_micRows + m_systemRows)
        column->setAlignment(row, Qt::AlignLeft);
    // The sliders and switches take the card's width; so does the wrapping text, which would otherwise
    // wrap at a width of its own guessing, taller than the card makes room for.
    for (QWidget *row : QList<QWidget *> { m_micVolume, m_noise, m_micMute, m_systemVolume, m_systemMute })
        column->setAlignment(row, {});

    // The setter is given the slider's percent as it stands, such as 70, while the project's field
    // holds a factor that refresh() multiplies by 100. m_refreshing keeps a value set by refresh()
    // from being written back as an edit.
    connect(m_micVolume, &SliderRow::valueChanged, this, [this](double value) {
        if (!m_refreshing && m_doc)
            m_doc->setMicVolume(value);
    });
    connect(m_systemVolume, &SliderRow::valueChanged, this, [this](double value) {
        if (!m_refreshing && m_doc)
            m_doc->setSystemVolume(value);
    });
    connect(m_noise, &ToggleRow::isOnChanged, this, [this](bool on) {
        if (!m_refreshing && m_doc)
            m_doc->setNoiseReduction(on);
    });
    connect(m_micMute, &ToggleRow::isOnChanged, this, [this](bool on) {
        if (!m_refreshing && m_doc)
            m_doc->setMicMuted(on);
    });
    connect(m_systemMute, &ToggleRow::isOnChanged, this, [this](bool on) {
        if (!m_refreshing && m_doc)
            m_doc->setSystemMuted(on);
    });

    // The signal reports later changes only, so follow() is also called once for the document that
    // is open now.
    connect(&m_app, &AppState::documentChanged, this, &AudioCardContent::follow);
    follow();
}

void AudioCardContent::follow()
{
    // Without this the previous document would go on refreshing the card, and one opened again
    // would be connected twice.
    for (const auto &connection : m_docConnections)
        disconnect(connection);
    m_docConnections.clear();
    m_doc = m_app.document();
    if (m_doc) {
        m_docConnections << connect(m_doc, &ProjectDocument::projectChanged, this, &AudioCardContent::refresh);
        // The busy state is no part of the project's data, so it needs a signal of its own to
        // update the noise row.
        m_docConnections << connect(m_doc, &ProjectDocument::noiseReductionBusyChanged, this, &AudioCardContent::refresh);
    }
    refresh();
}

void AudioCardContent::refresh()
{
    // With no document these defaults stay: no clip, default settings and not busy. Unless the
    // rows are forced, the card then shows the "no audio" message.
    std::optional<Clip> main;
    AudioSettings audio;
    bool busy = false;
    if (m_doc) {
        main = m_doc->project().mainClip();
        audio = m_doc->project().audio;
        busy = m_doc->noiseReductionBusy();
    }
    // Only the first recording decides which sections show.
    const bool mic = forced || (main && main->micFile);
    const bool system = forced || (main && main->systemAudioFile);

    // Covers the setters below, whose change signals would otherwise reach the handlers made in
    // the constructor and write to the document.
    m_refreshing = true;
    // A slider being dragged already shows the value it is writing.
    if (!m_micVolume->slider()->isEditing())
        m_micVolume->setValue(audio.micVolume * 100);
    if (!m_systemVolume->slider()->isEditing())
        m_systemVolume->setValue(audio.systemVolume * 100);
    m_noise->setIsOn(audio.noiseReduction);
    m_noise->setSubtitle(busy ? busySubtitle : idleSubtitle);
    // The switch is locked while the isolation runs, so it cannot be flipped again before the
    // result is there.
    m_noise->setEnabled(!busy);
    m_micMute->setIsOn(audio.micMuted);
    m_systemMute->setIsOn(audio.systemMuted);
    m_refreshing = false;

    for (QWidget *row : m_micRows)
        row->setVisible(mic);
    for (QWidget *row : m_systemRows)
        row->setVisible(system);
    // Forcing makes both flags true, which also keeps this message hidden.
    m_noAudio->setVisible(!mic && !system);
}

QList<QWidget *> AudioCardContent::shownRows() const
{
    QList<QWidget *> rows;
    // isHidden() reads the row's own flag, so the answer is right even while the card or its
    // window is not on screen; isVisible() would then give an empty list.
    for (QWidget *row : m_micRows + m_systemRows + QList<QWidget *> { m_noAudio }) {
        if (!row->isHidden())
            rows.append(row);
    }
    return rows;
}

} // namespace corvelle
