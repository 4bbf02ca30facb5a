#include "app/editor/player_layer_view.h"
#include "app/editor/preview_area.h"

#include "app/document/media_player.h"
#include "app/document/player_controller.h"
#include "app/document/player_frame_sink.h"
#include "app/state/app_state.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace corvelle;

TEST(PreviewArea, TheCanvasIsTheLargestRectOfTheAspectInsideTheInset)
{
    const struct {
        QSizeF region;
        double aspect;
        QRectF canvas;
    } cases[] = {
        { { 1000, 600 }, 16.0 / 9.0, { 20, 30, 960, 540 } }, // width-bound: centred vertically
        { { 1000, 600 }, 0.5625, { 20 + (960 - 560 * 0.5625) / 2, 20, 560 * 0.5625, 560 } },
        { { 20, 20 }, 1.0, { 20, 20, 10, 10 } }, // never below 10 × 10
    };
    for (const auto &c : cases) {
        const QRectF canvas = PreviewArea::canvasRect(c.region, c.aspect);
        EXPECT_NEAR(canvas.x(), c.canvas.x(), 1e-6);
        EXPECT_NEAR(canvas.y(), c.canvas.y(), 1e-6);
        EXPECT_NEAR(canvas.width(), c.canvas.width(), 1e-6);
        EXPECT_NEAR(canvas.height(), c.canvas.height(), 1e-6);
    }
}

TEST(PlayerLayerView, LetterboxesOnBlackAndKeepsTheSamePlayer)
{
    EXPECT_EQ(PlayerLayerView::fittedRect({ 1920, 1080 }, { 0, 0, 400, 400 }), QRectF(0, 87.5, 400, 225));
    EXPECT_EQ(PlayerLayerView::fittedRect({ 1080, 1920 }, { 0, 0, 400, 400 }), QRectF(87.5, 0, 225, 400));

    AppServices services;
    services.arguments = { QStringLiteral("corvelle") };
    AppState app(services);
    PlayerLayerView view;
    view.resize(400, 400);
    MediaPlayer *player = app.player().player();
    view.setPlayer(player);
    view.setPlayer(player);
    EXPECT_EQ(view.playerChanges(), 1);
    EXPECT_EQ(player->frameSink()->targetSize(), QSize(400, 400) * view.devicePixelRatio());

    QImage frame(160, 90, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::green);
    player->frameSink()->present(frame, {});
    const QImage drawn = view.grab().toImage();
    EXPECT_EQ(drawn.pixelColor(200, 200), QColor(Qt::green));
    EXPECT_EQ(drawn.pixelColor(200, 10), QColor(Qt::black));
}
