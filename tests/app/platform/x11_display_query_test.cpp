/*
 * Builds 128-byte EDID blocks by hand and checks which monitor name is read from them. One text
 * descriptor goes into a chosen slot and the other three are made to look like timings, so the
 * result depends on that descriptor alone.
 */
#include "app/platform/x11_display_query.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

QByteArray edidWithDescriptor(int slot, unsigned char tag, const QByteArray &text)
{
    QByteArray edid(128, '\0');
    edid[0] = char(0x00);
    // The four slots of 18 bytes start at byte 54: slot 3 covers bytes 108 to 125.
    const int offset = 54 + slot * 18;
    edid[offset] = edid[offset + 1] = edid[offset + 2] = 0;
    // A detailed timing descriptor has a non-zero pixel clock in its first two bytes.
    for (int s = 0; s < 4; ++s)
        if (s != slot)
            edid[54 + s * 18] = char(0x3a);
    edid[offset + 3] = char(tag);
    // The text field has 13 bytes. "DELL U2720Q" has 11, so it gets a line feed and one space.
    QByteArray body = text.left(13);
    if (body.size() < 13)
        body.append('\n');
    while (body.size() < 13)
        body.append(' ');
    edid.replace(offset + 5, 13, body);
    return edid;
}

TEST(EdidName, ReadsTheMonitorNameDescriptor)
{
    struct Case {
        const char *what;
        QByteArray edid;
        QString expected;
    };
    const Case cases[] = {
        { "name in the last slot", edidWithDescriptor(3, 0xFC, "DELL U2720Q"),
            QStringLiteral("DELL U2720Q") },
        { "thirteen characters, no line feed", edidWithDescriptor(1, 0xFC, "ABCDEFGHIJKLM"),
            QStringLiteral("ABCDEFGHIJKLM") },
        { "only a serial descriptor", edidWithDescriptor(2, 0xFF, "123456"), QString() },
        { "short block", QByteArray(100, '\0'), QString() },
    };
    for (const Case &c : cases)
        EXPECT_EQ(X11DisplayQuery::edidMonitorName(c.edid), c.expected) << c.what;
}

} // namespace
} // namespace corvelle
