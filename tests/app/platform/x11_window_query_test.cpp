// Reading window properties that clients set however they like.
#include "app/platform/x11_window_query.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvelle {
namespace {

// The utf8 flag picks the decoding. With it, the bytes ff and fe each become U+FFFD; without it,
// e9 is read as Latin-1 and gives é.
TEST(WindowTitle, RepairsWhatClientsWrite)
{
    struct Case {
        const char *what;
        QByteArray bytes;
        bool utf8;
        QString expected;
    };
    // The NUL case passes its length, 10, because QByteArray would otherwise stop at the NUL
    // itself and leave nothing to cut. The split literal keeps the "b" from being read as part of
    // the hex escape.
    const Case cases[] = {
        { "plain UTF-8", QByteArray("Caf\xc3\xa9 \xe2\x80\x94 notes"), true, QStringLiteral("Café — notes") },
        { "invalid UTF-8 replaced",
            QByteArray("a\xff\xfe"
                       "b"),
            true, QStringLiteral("a\uFFFD\uFFFDb") },
        { "Latin-1 WM_NAME", QByteArray("Caf\xe9"), false, QStringLiteral("Café") },
        { "ends at the first NUL", QByteArray("Title\0junk", 10), true, QStringLiteral("Title") },
        { "controls become spaces", QByteArray("two\nlines\tand\x7f"), true,
            QStringLiteral("two lines and ") },
        { "empty", QByteArray(), true, QString() },
    };
    for (const Case &c : cases)
        EXPECT_EQ(X11WindowQuery::repairedTitle(c.bytes, c.utf8), c.expected) << c.what;
}

TEST(WindowTitle, IsCutAt1024CharactersWithoutSplittingAPair)
{
    EXPECT_EQ(X11WindowQuery::repairedTitle(QByteArray(3000, 'x'), true).size(), 1024);
    // 1023 ASCII characters then a character outside the BMP: the pair would straddle the cut.
    const QByteArray straddling = QByteArray(1023, 'x') + QByteArray("\xf0\x9f\x8e\xac") + "tail";
    // The character takes two UTF-16 units, at 1023 and 1024. A plain cut at 1024 would keep half
    // of it, so it is dropped whole and 1023 units remain.
    const QString title = X11WindowQuery::repairedTitle(straddling, true);
    EXPECT_EQ(title, QString(1023, QLatin1Char('x')));
}

// Lays icons out as the property does: width, height, then width × height pixels. Each icon gets
// the next colour, so a pixel tells which entry it came from.
std::vector<quint32> iconData(std::initializer_list<std::pair<quint32, quint32>> sizes)
{
    std::vector<quint32> data;
    quint32 colour = 0xff000001;
    for (const auto &[w, h] : sizes) {
        data.push_back(w);
        data.push_back(h);
        data.insert(data.end(), size_t(w) * h, colour++);
    }
    return data;
}

TEST(WindowIcon, PicksTheSmallestIconOfAtLeast32ElseTheLargest)
{
    struct Case {
        const char *what;
        std::vector<quint32> data;
        QSize expected;
    };
    // The wanted icon comes last in the first case and in the middle in the second, so position
    // cannot decide. 100000 × 100000 does not fit in 32 bits and has one pixel behind it, so it
    // must be refused before any pixels are read.
    const Case cases[] = {
        { "smallest of at least 32", iconData({ { 16, 16 }, { 128, 128 }, { 48, 48 }, { 32, 32 } }),
            QSize(32, 32) },
        { "all small: the largest", iconData({ { 16, 16 }, { 24, 24 }, { 8, 8 } }), QSize(24, 24) },
        { "none", {}, QSize(0, 0) },
        { "zero size", { 0, 0, 1, 2 }, QSize(0, 0) },
        { "absurd size", { 100000, 100000, 1 }, QSize(0, 0) },
    };
    for (const Case &c : cases) {
        const QImage icon = X11WindowQuery::iconFromProperty(c.data.data(), qsizetype(c.data.size()));
        EXPECT_EQ(icon.size(), c.expected) << c.what;
    }
}

TEST(WindowIcon, ATruncatedEntryEndsTheListButEarlierEntriesCount)
{
    std::vector<quint32> data = iconData({ { 16, 16 }, { 64, 64 } });
    // The second entry needs 4096 pixels and has 4086 left.
    data.resize(data.size() - 10); // the 64x64 entry is cut short
    const QImage icon = X11WindowQuery::iconFromProperty(data.data(), qsizetype(data.size()));
    EXPECT_EQ(icon.size(), QSize(16, 16));
    // The first entry's colour; the 64x64 one would show 0xff000002.
    EXPECT_EQ(icon.pixel(0, 0), 0xff000001u);
}

} // namespace
} // namespace corvelle
