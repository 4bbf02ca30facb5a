/*
 * Checks the appearance settings: colours as hex text, canvas sizes and aspect ratios, enumeration
 * names, and the records that store a look. The tables hold inputs at the edges, such as overflow,
 * ties, odd or negative sizes and volumes far out of range. The record tests start from what
 * toJson() writes for default objects and then remove or replace single keys, so they follow the
 * records when keys are added.
 */
#include "core/model/json_coder.h"
#include "core/model/look.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace corvelle;

TEST(RGBA, HexInputReadsLikeTheScanner)
{
    struct Case {
        const char *text;
        int r, g, b;
    };
    // The text is read as one hexadecimal number whose lowest 24 bits are split into three bytes:
    // 7B, 61 and FF give 123, 97 and 255. Short text is therefore not expanded, and FFF is 000FFF,
    // or 0, 15, 255. The last three rows exceed 64 bits and must give white, although the lowest
    // 24 bits of FFFFFFFFFFFF123456 taken alone would be 18, 52, 86.
    const Case cases[] = {
        { "#7B61FF", 123, 97, 255 },
        { "7B61FF", 123, 97, 255 },
        { "0x7B61FF", 123, 97, 255 },
        { " \t#7b61ff\t ", 123, 97, 255 },
        { "#FFF", 0, 15, 255 }, // the number FFF
        { "#FF000080", 0, 0, 128 }, // only the lowest 24 bits count
        { "", 0, 0, 0 },
        { "#", 0, 0, 0 },
        { "##FF0000", 0, 0, 0 }, // only one # is removed
        { "red", 0, 0, 0 },
        { "12zz", 0, 0, 18 }, // digits up to the first other character
        { "\n#FF0000", 0, 0, 0 }, // a line break is skipped by the scan, not trimmed, so # stays
        { "\n FF0000", 255, 0, 0 },
        { "0X00FF00", 0, 255, 0 },
        { "0x", 0, 0, 0 },
        { "FFFFFFFFFFFFFFFFFFFF", 255, 255, 255 }, // overflow reads as all ones, no exception
        { "1000000000000000000", 255, 255, 255 },
        { "FFFFFFFFFFFF123456", 255, 255, 255 },
    };
    for (const Case &c : cases) {
        // Alpha comes from the argument alone. The eight-digit row shows that no digits of the
        // text are used for it.
        const RGBA color = RGBA::fromHex(QString::fromLatin1(c.text), 0.25);
        EXPECT_EQ(color, RGBA(c.r / 255.0, c.g / 255.0, c.b / 255.0, 0.25)) << '"' << c.text << '"';
    }
}

TEST(RGBA, HexOutput)
{
    EXPECT_EQ(RGBA::white().hex(), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(RGBA::black().hex(), QStringLiteral("#000000"));
    // 0.5 * 255 is 127.5, which rounds up to 128, or 80 in hexadecimal. The alpha of 0.3 does not
    // appear in the text.
    EXPECT_EQ(RGBA(0.5, 0.5, 0.5, 0.3).hex(), QStringLiteral("#808080"));
    EXPECT_EQ(RGBA::fromHex(QStringLiteral("#7B61FF"), 1).hex(), QStringLiteral("#7B61FF"));
    // Far outside 0..1 still gives text rather than undefined behaviour.
    EXPECT_FALSE(RGBA(1e300, -1e300, 2, 1).hex().isEmpty());
    // Reading the output back rounds each channel to the nearest 1/255.
    const RGBA back = RGBA::fromHex(RGBA(0.1, 0.2, 0.3, 1).hex(), 1);
    // 0.1 * 255 is 25.5 and becomes 26, 0.2 gives 51, and 0.3 gives 76.5 and becomes 77.
    EXPECT_EQ(back, RGBA(26 / 255.0, 51 / 255.0, 77 / 255.0, 1));
}

TEST(CanvasAspect, SizesAreRoundedAndEven)
{
    struct Case {
        CanvasAspect aspect;
        int shortSide;
        Size size;
    };
    // The given side is the shorter one, so it is the height for wide and the width for vertical.
    // Odd results drop to an even number: 1081 becomes 1080, and 1081 * 4 / 3, about 1441.3,
    // becomes 1440. A negative side moves towards zero, so -3 gives -2 and not -4.
    const Case cases[] = {
        { CanvasAspect::wide, 1080, { 1920, 1080 } },
        { CanvasAspect::standard, 1080, { 1440, 1080 } },
        { CanvasAspect::vertical, 1080, { 1080, 1920 } },
        { CanvasAspect::wide, 720, { 1280, 720 } },
        { CanvasAspect::wide, 2160, { 3840, 2160 } },
        { CanvasAspect::standard, 2160, { 2880, 2160 } },
        { CanvasAspect::standard, 1081, { 1440, 1080 } },
        { CanvasAspect::square, 1081, { 1080, 1080 } },
        { CanvasAspect::square, -3, { -2, -2 } },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(canvasSize(c.aspect, c.shortSide), c.size)
            << rawValue(c.aspect).toStdString() << " " << c.shortSide;
    }
}

TEST(CanvasAspect, ClosestPrefersTheEarlierOnATie)
{
    EXPECT_EQ(closestCanvasAspect(16.0 / 9.0), CanvasAspect::wide);
    // Ratios beyond either end of the list take the outermost aspect: 2.0 is wide, and 0.3 below
    // is vertical.
    EXPECT_EQ(closestCanvasAspect(2.0), CanvasAspect::wide);
    EXPECT_EQ(closestCanvasAspect(4.0 / 3.0), CanvasAspect::standard);
    EXPECT_EQ(closestCanvasAspect(1.0), CanvasAspect::square);
    EXPECT_EQ(closestCanvasAspect(9.0 / 16.0), CanvasAspect::vertical);
    EXPECT_EQ(closestCanvasAspect(0.3), CanvasAspect::vertical);
    // Square (1) and vertical (0.5625) are 0.75 apart in log terms around 0.75 = sqrt(0.5625):
    // the geometric mean is exactly between them.
    EXPECT_EQ(closestCanvasAspect(0.75), CanvasAspect::square);
    // The geometric mean of 16:9 and 4:3 is about 1.54. By plain difference it would be nearer to
    // 4:3 (0.21 against 0.24), so this also shows that distance is measured by ratio. The tie goes
    // to wide.
    EXPECT_EQ(closestCanvasAspect(std::sqrt(16.0 / 9.0 * 4.0 / 3.0)), CanvasAspect::wide);
    EXPECT_EQ(ratio(CanvasAspect::vertical), 0.5625);
}

TEST(Look, EnumerationsAndTitles)
{
    EXPECT_EQ(rawValue(ExportResolution::p4k), QStringLiteral("4K"));
    EXPECT_EQ(rawValue(CanvasAspect::vertical), QStringLiteral("9:16"));
    EXPECT_EQ(enumFromRaw<CanvasAspect>(QStringLiteral("4:3")), CanvasAspect::standard);
    // Raw values are matched with their case, so "4k" is not "4K".
    EXPECT_FALSE(enumFromRaw<ExportResolution>(QStringLiteral("4k")));
    EXPECT_EQ(shortSide(ExportResolution::p720), 720);
    EXPECT_EQ(shortSide(ExportResolution::p4k), 2160);
    EXPECT_EQ(fileExtension(ExportFormat::mov), QStringLiteral("mov"));
    EXPECT_FALSE(isVideo(ExportFormat::gif));
    EXPECT_TRUE(isVideo(ExportFormat::mp4));
    EXPECT_EQ(title(LayoutKind::hidden), QStringLiteral("No camera"));
    EXPECT_EQ(title(LayoutTransition::slide), QStringLiteral("Slide"));
    // A title is display text and can differ from the name in code, so neither can be derived from
    // the other.
    EXPECT_EQ(title(QualityPreset::clientShare), QStringLiteral("Good"));
    EXPECT_EQ(title(CursorKind::arrowWhite), QStringLiteral("White arrow"));
    // The order is compared too, so moving an enumerator fails here.
    EXPECT_EQ(allCases<LayoutKind>(),
        (std::array { LayoutKind::bubble, LayoutKind::hidden, LayoutKind::cameraFull, LayoutKind::split }));
}

TEST(Look, DefaultsAndFillFrame)
{
    const Look look;
    EXPECT_EQ(look.background.color, RGBA::fromHex(QStringLiteral("#16161D"), 1));
    // The default background is a gradient, yet its plain colour is filled in as well.
    EXPECT_EQ(look.background.kind, BackgroundKind::gradient);
    EXPECT_EQ(CursorStyle().clickColor, RGBA::fromHex(QStringLiteral("#7B61FF"), 1));
    EXPECT_EQ(CameraStyle().crop, (Rect { 0, 0, 1, 1 }));

    // Without the flag: false, and written back without the key.
    const Look read = Look::fromJson(look.toJson());
    EXPECT_FALSE(read.fillFrame());
    EXPECT_FALSE(read.toJson().contains(QStringLiteral("fillFrameOptional")));
    EXPECT_FALSE(read.background.toJson().contains(QStringLiteral("imagePath")));
    Look cleared = look;
    cleared.setFillFrame(false);
    EXPECT_FALSE(cleared.fillFrame());
    // Unset and explicitly false both read as false but are different values. The flag set to
    // false must therefore be written, or the round trip below would return the unset state.
    EXPECT_NE(cleared, look);
    EXPECT_EQ(Look::fromJson(cleared.toJson()), cleared);
}

TEST(Look, StrictRecordsRequireEveryKey)
{
    // Default objects leave their unset optional keys out, so every key found here is one the
    // reader must insist on. The order has to match the cases of the switch below.
    const QJsonObject records[] = { Look().toJson(), CameraStyle().toJson(), CursorStyle().toJson(),
        AudioSettings().toJson(), ExportSettings().toJson(), Background().toJson() };
    const auto read = [](int index, const QJsonObject &object) {
        switch (index) {
        case 0:
            Look::fromJson(object);
            break;
        case 1:
            CameraStyle::fromJson(object);
            break;
        case 2:
            CursorStyle::fromJson(object);
            break;
        case 3:
            AudioSettings::fromJson(object);
            break;
        case 4:
            ExportSettings::fromJson(object);
            break;
        default:
            Background::fromJson(object);
            break;
        }
    };
    for (int i = 0; i < 6; ++i) {
        // Reading the complete object first makes sure that a later failure comes from the removed
        // key.
        EXPECT_NO_THROW(read(i, records[i]));
        for (const QString &key : records[i].keys()) {
            QJsonObject missing = records[i];
            missing.remove(key);
            EXPECT_THROW(read(i, missing), DecodeError) << key.toStdString();
        }
    }
    // Alpha is required as well.
    EXPECT_THROW(RGBA::fromJson(QJsonObject { { "r", 1 }, { "g", 1 }, { "b", 1 } }), DecodeError);
}

// Volumes beyond the audio card's 0 to 2 (hand edits up to the double range) read as its ends: the
// mixer's float samples cannot hold them.
TEST(Look, VolumesReadClampedToTheAudioCard)
{
    // 1e39 still fits into a double but exceeds the largest float, about 3.4e38. 2.5 and -0.1 lie
    // just outside the range, and 0.7 and 2 must come through unchanged.
    const struct {
        double stored, read;
    } cases[] = {{1e39, 2}, {-1e39, 0}, {1e308, 2}, {-1e308, 0}, {2.5, 2}, {-0.1, 0}, {0.7, 0.7}, {2, 2}};
    for (const auto &c : cases) {
        // The stored volumes are replaced in a complete record, since a missing key would throw
        // before any clamping.
        QJsonObject object = AudioSettings().toJson();
        object[QStringLiteral("micVolume")] = c.stored;
        object[QStringLiteral("systemVolume")] = c.stored;
        const AudioSettings audio = AudioSettings::fromJson(object);
        EXPECT_EQ(audio.micVolume, c.read) << c.stored;
        EXPECT_EQ(audio.systemVolume, c.read) << c.stored;
    }
}
