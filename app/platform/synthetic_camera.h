#pragma once

#include "app/platform/camera_source.h"

#include <memory>
#include <optional>

namespace corvelle {

// "Test pattern camera": a moving pattern at a fixed size and rate, for machines without a camera and
// for tests. Offered only while CORVELLE_SYNTHETIC_CAMERA=WxH@fps is set.
class SyntheticCamera final : public CameraSource {
public:
    static constexpr const char *deviceID = "synthetic:test-pattern";
    static constexpr const char *deviceName = "Test pattern camera";

    struct Mode {
        QSize size;
        double framesPerSecond = 30;
        bool operator==(const Mode &) const = default;
    };
    // "1280x720@30"; none unless both sides are 16...7680 and the rate 1...120.
    static std::optional<Mode> parseMode(const QString &value);
    // The mode of CORVELLE_SYNTHETIC_CAMERA; none when unset or malformed.
    static std::optional<Mode> environmentMode();

    explicit SyntheticCamera(Mode mode);
    ~SyntheticCamera() override;

    bool start(FrameHandler onFrame, ErrorHandler onError) override;
    void stop() override;
    QString name() const override;
    QSize frameSize() const override { return m_mode.size; }
    double framesPerSecond() const { return m_mode.framesPerSecond; }

    // The pattern of frame `index`: bars that move one step per frame, so consecutive frames differ.
    static QImage pattern(QSize size, qint64 index);

private:
    struct Worker;
    Mode m_mode;
    std::unique_ptr<Worker> m_worker;
};

} // namespace corvelle
