/*
 * Works out canvas sizes, gives enum values their labels, and turns the settings records to and
 * from JSON. A pixel size can be derived in two steps: shortSide() turns a resolution into a pixel
 * count, and canvasSize() spreads it over an aspect. Each record has a mirrored pair, fromJson()
 * pulling keys through a RecordReader and toJson() putting the same keys through a RecordWriter,
 * so a key renamed on one side must be renamed on the other. Apart from the audio gains, which are
 * limited on reading, fields take the values the reader returns.
 */
#include "core/model/look.h"

#include "core/model/json_record.h"

#include <algorithm>
#include <cmath>

namespace corvelle {

double ratio(CanvasAspect aspect)
{
    // The switch has no default label, so a compiler can warn when a new aspect is left out. The
    // return after it is reached only by a value outside the enumerators, which then counts as
    // wide.
    switch (aspect) {
    case CanvasAspect::wide:
        return 16.0 / 9.0;
    case CanvasAspect::standard:
        return 4.0 / 3.0;
    case CanvasAspect::square:
        return 1.0;
    case CanvasAspect::vertical:
        return 0.5625;
    }
    return 16.0 / 9.0;
}

namespace {

// Rounded half away from zero, then the lowest bit dropped (toward zero for negative numbers).
double evenSide(double side)
{
    // Rounding comes first so that a product a hair under a whole number does not lose pixels:
    // 1919.9999 becomes 1920, where plain truncation would give 1919 and then 1918. A true
    // fraction such as 480 * 16 / 9 = 853.33 becomes 853 and then 852.
    const auto rounded = static_cast<long long>(std::round(side));
    return double(rounded - rounded % 2);
}

} // namespace

Size canvasSize(CanvasAspect aspect, int shortSide)
{
    const double s = shortSide;
    switch (aspect) {
    case CanvasAspect::wide:
        // The short side is the height here and the width is derived from it: 720 gives 1280 by
        // 720.
        return { evenSide(16.0 / 9.0 * s), evenSide(s) };
    case CanvasAspect::standard:
        return { evenSide(4.0 / 3.0 * s), evenSide(s) };
    case CanvasAspect::square:
        return { evenSide(s), evenSide(s) };
    case CanvasAspect::vertical:
        // The short side is the width here, so the height comes from dividing by width / height:
        // 1080 / 0.5625 = 1920.
        return { evenSide(s), evenSide(s / 0.5625) };
    }
    return {};
}

// Comparing logarithms makes a given factor too wide count the same as that factor too narrow. For
// x = 1.5, wide is |ln(1.778 / 1.5)| = 0.170 away and standard |ln(1.333 / 1.5)| = 0.118, so
// standard wins. x should be positive: for zero, a negative number or NaN no distance compares as
// smaller, and wide is returned.
CanvasAspect closestCanvasAspect(double x)
{
    CanvasAspect best = CanvasAspect::wide;
    double bestDistance = std::abs(std::log(ratio(best) / x));
    for (CanvasAspect candidate : allCases<CanvasAspect>()) {
        const double distance = std::abs(std::log(ratio(candidate) / x));
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

// Labels are separate from the raw strings in the header: hidden reads "No camera" here and
// "hidden" there, so rewording a label leaves the raw string alone.
QString title(LayoutKind kind)
{
    switch (kind) {
    case LayoutKind::bubble:
        return QStringLiteral("Bubble");
    case LayoutKind::hidden:
        return QStringLiteral("No camera");
    case LayoutKind::cameraFull:
        return QStringLiteral("Camera");
    case LayoutKind::split:
        return QStringLiteral("Split");
    }
    return {};
}

QString title(LayoutTransition transition)
{
    switch (transition) {
    case LayoutTransition::cut:
        return QStringLiteral("Cut");
    case LayoutTransition::slide:
        return QStringLiteral("Slide");
    case LayoutTransition::fade:
        return QStringLiteral("Fade");
    }
    return {};
}

QString title(CursorKind kind)
{
    switch (kind) {
    case CursorKind::arrow:
        return QStringLiteral("Arrow");
    case CursorKind::arrowWhite:
        // The system's own arrow is white on this platform; the name of the other system is not ours.
        return QStringLiteral("White arrow");
    case CursorKind::dot:
        return QStringLiteral("Dot");
    case CursorKind::hidden:
        return QStringLiteral("Hidden");
    }
    return {};
}

QString title(QualityPreset preset)
{
    switch (preset) {
    case QualityPreset::clientShare:
        // The one preset whose label shares nothing with its raw string, "clientShare".
        return QStringLiteral("Good");
    case QualityPreset::better:
        return QStringLiteral("Better");
    case QualityPreset::best:
        return QStringLiteral("Best");
    }
    return {};
}

QString fileExtension(ExportFormat format)
{
    // The raw strings double as file extensions, so changing one in EnumTraits changes the
    // extension too.
    return rawValue(format);
}

bool isVideo(ExportFormat format)
{
    // Tested by exclusion: a format added later counts as video unless it is named here.
    return format != ExportFormat::gif;
}

int shortSide(ExportResolution resolution)
{
    switch (resolution) {
    case ExportResolution::p720:
        return 720;
    case ExportResolution::p1080:
        return 1080;
    case ExportResolution::p4k:
        // The shorter side, not the line length: with the wide aspect, canvasSize() makes 3840 by
        // 2160 of it.
        return 2160;
    }
    // The fallback matches the default resolution of ExportSettings, p1080.
    return 1080;
}

Background Background::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    Background b;
    b.kind = r.required<BackgroundKind>("kind");
    b.color = r.required<RGBA>("color");
    b.color2 = r.required<RGBA>("color2");
    b.angle = r.required<double>("angle");
    // The only key of this record that may be absent. The others are asked for whatever the kind
    // is, so a solid background still needs color2, angle and blur in its JSON.
    b.imagePath = r.optional<QString>("imagePath");
    b.blur = r.required<double>("blur");
    return b;
}

QJsonObject Background::toJson() const
{
    return RecordWriter()
        .put("kind", kind)
        .put("color", color)
        .put("color2", color2)
        .put("angle", angle)
        .put("imagePath", imagePath)
        .put("blur", blur)
        .object();
}

Look Look::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    Look l;
    l.background = r.required<Background>("background");
    l.padding = r.required<double>("padding");
    l.cornerRadius = r.required<double>("cornerRadius");
    l.shadow = r.required<double>("shadow");
    l.canvasAspect = r.required<CanvasAspect>("canvasAspect");
    // Kept as an optional instead of being filled in with false, so a look without the flag stays
    // equal to itself after a round trip. A field added later that existing JSON lacks needs the
    // same treatment, because a required key would make that JSON unreadable.
    l.fillFrameOptional = r.optional<bool>("fillFrameOptional");
    return l;
}

QJsonObject Look::toJson() const
{
    return RecordWriter()
        .put("background", background)
        .put("padding", padding)
        .put("cornerRadius", cornerRadius)
        .put("shadow", shadow)
        .put("canvasAspect", canvasAspect)
        .put("fillFrameOptional", fillFrameOptional)
        .object();
}

CameraStyle CameraStyle::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    CameraStyle c;
    c.shape = r.required<CameraShape>("shape");
    c.size = r.required<double>("size");
    c.corner = r.required<CameraCorner>("corner");
    c.borderWidth = r.required<double>("borderWidth");
    c.borderColor = r.required<RGBA>("borderColor");
    c.shadow = r.required<double>("shadow");
    c.crop = r.required<Rect>("crop");
    c.mirror = r.required<bool>("mirror");
    c.defaultLayout = r.required<LayoutKind>("defaultLayout");
    return c;
}

QJsonObject CameraStyle::toJson() const
{
    return RecordWriter()
        .put("shape", shape)
        .put("size", size)
        .put("corner", corner)
        .put("borderWidth", borderWidth)
        .put("borderColor", borderColor)
        .put("shadow", shadow)
        .put("crop", crop)
        .put("mirror", mirror)
        .put("defaultLayout", defaultLayout)
        .object();
}

CursorStyle CursorStyle::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    CursorStyle c;
    c.kind = r.required<CursorKind>("kind");
    c.size = r.required<double>("size");
    c.smoothing = r.required<double>("smoothing");
    c.hideWhenIdle = r.required<bool>("hideWhenIdle");
    // Required even when hideWhenIdle is false, so the delay is kept while the hiding is switched
    // off.
    c.idleDelay = r.required<double>("idleDelay");
    c.clickEffect = r.required<ClickEffect>("clickEffect");
    c.clickColor = r.required<RGBA>("clickColor");
    return c;
}

QJsonObject CursorStyle::toJson() const
{
    return RecordWriter()
        .put("kind", kind)
        .put("size", size)
        .put("smoothing", smoothing)
        .put("hideWhenIdle", hideWhenIdle)
        .put("idleDelay", idleDelay)
        .put("clickEffect", clickEffect)
        .put("clickColor", clickColor)
        .object();
}

AudioSettings AudioSettings::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    AudioSettings a;
    // Gains beyond the audio card's 0 to 2 (a hand edit) would overflow the mixer's float samples.
    a.micVolume = std::clamp(r.required<double>("micVolume"), 0.0, 2.0);
    // A stored 3.5 is read as 2.0 and a stored -1 as 0.0.
    a.systemVolume = std::clamp(r.required<double>("systemVolume"), 0.0, 2.0);
    a.micMuted = r.required<bool>("micMuted");
    a.systemMuted = r.required<bool>("systemMuted");
    a.noiseReduction = r.required<bool>("noiseReduction");
    return a;
}

// Gains are written as they are held, since the limits apply only on reading: a micVolume of 3 set
// in memory is put as 3 and comes back as 2.
QJsonObject AudioSettings::toJson() const
{
    return RecordWriter()
        .put("micVolume", micVolume)
        .put("systemVolume", systemVolume)
        .put("micMuted", micMuted)
        .put("systemMuted", systemMuted)
        .put("noiseReduction", noiseReduction)
        .object();
}

ExportSettings ExportSettings::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader r(value, path);
    ExportSettings e;
    e.format = r.required<ExportFormat>("format");
    // Read for every format, gif included, so the codec choice survives a change of format and
    // back.
    e.codec = r.required<VideoCodecChoice>("codec");
    e.resolution = r.required<ExportResolution>("resolution");
    e.fps = r.required<qint64>("fps");
    e.quality = r.required<QualityPreset>("quality");
    return e;
}

QJsonObject ExportSettings::toJson() const
{
    return RecordWriter()
        .put("format", format)
        .put("codec", codec)
        .put("resolution", resolution)
        .put("fps", fps)
        .put("quality", quality)
        .object();
}

} // namespace corvelle
