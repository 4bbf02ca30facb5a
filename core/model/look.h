/*
 * Defines the values a project keeps about its look, camera, cursor, sound and export, as plain
 * records with defaults, together with the enums they are built from. Each enum has an EnumTraits
 * specialization that pairs its values with text. A record made in code starts from the defaults
 * below, while one read with fromJson() has its required fields replaced from the JSON. The free
 * functions turn a choice into something to show or measure, such as a label, a file extension or
 * a pixel count.
 */
#pragma once

#include "core/model/enum_strings.h"
#include "core/model/geometry.h"
#include "core/model/rgba.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <array>
#include <optional>

namespace corvelle {

// Presentation and output settings of a project. Every record here is read strictly: each field that
// cannot be absent is a required key.

enum class BackgroundKind { solid, gradient, image, blur };
// The two arrays are matched by position: the text at an index belongs to the value at that index.
// Their sizes are deduced from the entries, so a new enumerator has to be added to both by hand,
// in the same place. The other specializations below follow the same pattern.
template <> struct EnumTraits<BackgroundKind> {
    static constexpr std::array cases { BackgroundKind::solid, BackgroundKind::gradient,
        BackgroundKind::image, BackgroundKind::blur };
    static constexpr std::array raw { "solid", "gradient", "image", "blur" };
};

// Order matters: closestCanvasAspect() starts from wide and replaces it only for a strictly
// smaller distance, so moving an entry in cases can change which aspect wins a tie.
enum class CanvasAspect { wide, standard, square, vertical };
template <> struct EnumTraits<CanvasAspect> {
    static constexpr std::array cases { CanvasAspect::wide, CanvasAspect::standard, CanvasAspect::square,
        CanvasAspect::vertical };
    static constexpr std::array raw { "16:9", "4:3", "1:1", "9:16" };
};

// Width / height.
double ratio(CanvasAspect aspect);
// Pixel size for a shorter side, each side rounded (halves away from zero) and then made even.
Size canvasSize(CanvasAspect aspect, int shortSide);
// The aspect nearest to ratio in logarithmic terms; a tie keeps the earlier aspect.
CanvasAspect closestCanvasAspect(double ratio);

enum class CameraShape { circle, roundedSquare, rectangle };
template <> struct EnumTraits<CameraShape> {
    static constexpr std::array cases { CameraShape::circle, CameraShape::roundedSquare,
        CameraShape::rectangle };
    static constexpr std::array raw { "circle", "roundedSquare", "rectangle" };
};

enum class CameraCorner { bottomLeft, bottomRight, topLeft, topRight };
template <> struct EnumTraits<CameraCorner> {
    static constexpr std::array cases { CameraCorner::bottomLeft, CameraCorner::bottomRight,
        CameraCorner::topLeft, CameraCorner::topRight };
    static constexpr std::array raw { "bottomLeft", "bottomRight", "topLeft", "topRight" };
};

enum class LayoutKind { bubble, hidden, cameraFull, split };
template <> struct EnumTraits<LayoutKind> {
    static constexpr std::array cases { LayoutKind::bubble, LayoutKind::hidden, LayoutKind::cameraFull,
        LayoutKind::split };
    static constexpr std::array raw { "bubble", "hidden", "cameraFull", "split" };
};
// The title() overloads are chosen by enum type and return an empty string for a value outside the
// enumerators.
QString title(LayoutKind kind);

enum class LayoutTransition { cut, slide, fade };
template <> struct EnumTraits<LayoutTransition> {
    static constexpr std::array cases { LayoutTransition::cut, LayoutTransition::slide,
        LayoutTransition::fade };
    static constexpr std::array raw { "cut", "slide", "fade" };
};
QString title(LayoutTransition transition);

enum class CursorKind { arrow, arrowWhite, dot, hidden };
template <> struct EnumTraits<CursorKind> {
    static constexpr std::array cases { CursorKind::arrow, CursorKind::arrowWhite, CursorKind::dot,
        CursorKind::hidden };
    static constexpr std::array raw { "arrow", "arrowWhite", "dot", "hidden" };
};
QString title(CursorKind kind);

enum class ClickEffect { none, ripple, circle };
template <> struct EnumTraits<ClickEffect> {
    static constexpr std::array cases { ClickEffect::none, ClickEffect::ripple, ClickEffect::circle };
    static constexpr std::array raw { "none", "ripple", "circle" };
};

enum class ExportFormat { mp4, gif, mov };
template <> struct EnumTraits<ExportFormat> {
    static constexpr std::array cases { ExportFormat::mp4, ExportFormat::gif, ExportFormat::mov };
    // These strings are also what fileExtension() returns, so they must stay usable as file
    // extensions, without a dot.
    static constexpr std::array raw { "mp4", "gif", "mov" };
};
QString fileExtension(ExportFormat format);
// True for mp4 and mov, false for gif.
bool isVideo(ExportFormat format);

enum class VideoCodecChoice { h264, hevc };
template <> struct EnumTraits<VideoCodecChoice> {
    static constexpr std::array cases { VideoCodecChoice::h264, VideoCodecChoice::hevc };
    static constexpr std::array raw { "h264", "hevc" };
};

enum class ExportResolution { p720, p1080, p4k };
template <> struct EnumTraits<ExportResolution> {
    static constexpr std::array cases { ExportResolution::p720, ExportResolution::p1080,
        ExportResolution::p4k };
    // The text differs from the enumerator names, which cannot begin with a digit: p720 pairs with
    // "720p" and p4k with "4K".
    static constexpr std::array raw { "720p", "1080p", "4K" };
};
// Pixels of the shorter canvas side, suited to the second argument of canvasSize(): 720, 1080 or
// 2160.
int shortSide(ExportResolution resolution);

enum class QualityPreset { clientShare, better, best };
template <> struct EnumTraits<QualityPreset> {
    static constexpr std::array cases { QualityPreset::clientShare, QualityPreset::better,
        QualityPreset::best };
    static constexpr std::array raw { "clientShare", "better", "best" };
};
QString title(QualityPreset preset);

struct Background {
    BackgroundKind kind = BackgroundKind::gradient;
    // Both colours have a value from the start, so a new record can be written with every required
    // key in place.
    RGBA color = RGBA::fromHex(QStringLiteral("#16161D"), 1);
    RGBA color2 = RGBA::fromHex(QStringLiteral("#3B2F7A"), 1);
    double angle = 135;
    // Absent by default; the kind does not enforce it, so code that handles an image background
    // has to check for a path.
    std::optional<QString> imagePath;
    double blur = 60;

    static Background fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    // Doubles are compared exactly, so even a tiny change of angle or blur makes two backgrounds
    // unequal. The other records compare in the same way.
    bool operator==(const Background &) const = default;
};

struct Look {
    Background background;
    double padding = 0.07;
    double cornerRadius = 14;
    double shadow = 0.6;
    CanvasAspect canvasAspect = CanvasAspect::wide;
    // Stored form of fillFrame(); a look whose flag was set to false reads the same as one that
    // never had it, but the two are not equal.
    std::optional<bool> fillFrameOptional;

    // Readers should ask here instead of testing the optional, where a present false would pass
    // for a set flag.
    bool fillFrame() const { return fillFrameOptional.value_or(false); }
    // Always leaves a value behind, even for false; only assigning fillFrameOptional directly can
    // make the flag absent again.
    void setFillFrame(bool fill) { fillFrameOptional = fill; }

    static Look fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const Look &) const = default;
};

struct CameraStyle {
    CameraShape shape = CameraShape::circle;
    double size = 0.26;
    CameraCorner corner = CameraCorner::bottomLeft;
    double borderWidth = 0;
    RGBA borderColor = RGBA::white();
    double shadow = 0.5;
    Rect crop { 0, 0, 1, 1 };
    bool mirror = false;
    // A LayoutKind, so a camera style can also start from the hidden, cameraFull or split layout.
    LayoutKind defaultLayout = LayoutKind::bubble;

    static CameraStyle fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const CameraStyle &) const = default;
};

struct CursorStyle {
    CursorKind kind = CursorKind::arrowWhite;
    double size = 1.5;
    double smoothing = 0.6;
    bool hideWhenIdle = true;
    // A separate field from hideWhenIdle, so switching the hiding off does not lose the chosen
    // delay.
    double idleDelay = 2.5;
    ClickEffect clickEffect = ClickEffect::ripple;
    RGBA clickColor = RGBA::fromHex(QStringLiteral("#7B61FF"), 1);

    static CursorStyle fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const CursorStyle &) const = default;
};

// The range 0 to 2 for both gains is enforced by fromJson() alone; code that assigns them directly
// has to keep to it.
struct AudioSettings {
    double micVolume = 1.0;
    double systemVolume = 0.7;
    // Muting is a flag beside the gain, so the level is still there when the sound is unmuted.
    bool micMuted = false;
    bool systemMuted = false;
    bool noiseReduction = false;

    static AudioSettings fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const AudioSettings &) const = default;
};

struct ExportSettings {
    ExportFormat format = ExportFormat::mp4;
    VideoCodecChoice codec = VideoCodecChoice::h264;
    // Holds the choice, not a size: with the default wide aspect, p1080 leads through shortSide()
    // and canvasSize() to 1920 by 1080.
    ExportResolution resolution = ExportResolution::p1080;
    qint64 fps = 60;
    QualityPreset quality = QualityPreset::best;

    static ExportSettings fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const ExportSettings &) const = default;
};

} // namespace corvelle
