#pragma once

namespace corvelle {

// The audio edit card's body. Its microphone and system-audio sections follow the audio files the main
// recording names; the developer harness can force both on (and the "no audio" message off) for the
// rest of the run.
class AudioCardContent
{
public:
    static bool forceAllRows();
    static void setForceAllRows(bool force);
};

} // namespace corvelle
