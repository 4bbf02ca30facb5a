/*
 * Checks which part of a camera image is shown and how that choice is stored. The crop is computed
 * from ratio, zoom and centre in fractions of the image, and the zoom and centre go through
 * QSettings. The settings outlive a single object, so the second test clears them before each step
 * and at its end.
 */
#include "app/recording/camera_framing.h"

#include <gtest/gtest.h>

#include <QSettings>

namespace corvelle::test {

TEST(CameraFraming, CropRectCases)
{
    struct Case {
        double ratio, zoom;
        QPointF center;
        QRectF expected;
    };
    // The crop is square in pixels. At 16:9 it takes the full height and 1 / (16/9) = 0.5625 of
    // the width, starting at (1 − 0.5625) / 2 = 0.21875. Zoom 2 halves both sides; around x = 0.9
    // it would end past 1, so it starts at 1 − 0.28125 = 0.71875.
    const Case cases[] = {
        { 16.0 / 9.0, 1, { 0.5, 0.5 }, { 0.21875, 0, 0.5625, 1 } },
        // Pushed back inside the image.
        { 16.0 / 9.0, 2, { 0.9, 0.1 }, { 0.71875, 0, 0.28125, 0.5 } },
        { 0.75, 1, { 0.5, 0.5 }, { 0, 0.125, 1, 0.75 } },
        // A very tall image: the base height stops at 0.1.
        { 0.05, 1, { 0.5, 0.5 }, { 0, 0.45, 1, 0.1 } },
        { 1, 3, { 0, 1 }, { 0, 1 - 1.0 / 3, 1.0 / 3, 1.0 / 3 } },
    };
    for (const Case &c : cases) {
        const QRectF rect = CameraFraming::cropRect(c.ratio, c.zoom, c.center);
        EXPECT_NEAR(rect.x(), c.expected.x(), 1e-12) << c.ratio << " " << c.zoom;
        EXPECT_NEAR(rect.y(), c.expected.y(), 1e-12) << c.ratio << " " << c.zoom;
        EXPECT_NEAR(rect.width(), c.expected.width(), 1e-12) << c.ratio << " " << c.zoom;
        EXPECT_NEAR(rect.height(), c.expected.height(), 1e-12) << c.ratio << " " << c.zoom;
    }
}

TEST(CameraFraming, LoadClampsZoomAndKeepsTheCentreAsStored)
{
    QSettings settings;
    settings.clear();
    EXPECT_EQ(CameraFraming::load(), CameraFraming {});

    struct Case {
        QVariant zoom;
        double expectedZoom;
    };
    // The zoom is held between 1 and 3, and a number stored as text is read too.
    for (const Case &c :
        { Case { 0.4, 1 }, Case { 7, 3 }, Case { 2.5, 2.5 }, Case { QStringLiteral("1.5"), 1.5 } }) {
        settings.clear();
        settings.setValue(QStringLiteral("rec.camZoom"), c.zoom);
        settings.sync();
        const CameraFraming framing = CameraFraming::load();
        EXPECT_EQ(framing.zoom, c.expectedZoom) << c.zoom.toString().toStdString();
        // No centre keys: the centre reads (0, 0), not the default.
        EXPECT_EQ(framing.center, QPointF(0, 0));
    }

    settings.clear();
    // The centre lies outside 0 to 1 on purpose: load() must return it unchanged.
    const CameraFraming saved { .zoom = 2, .center = { 1.4, -0.2 } };
    saved.save();
    EXPECT_EQ(CameraFraming::load(), saved);
    settings.clear();
}

} // namespace corvelle::test
