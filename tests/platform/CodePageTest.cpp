/*
 * Tests plat's conversions between bytes and text for Windows-1252 and DOS code page 437, and its
 * direct byte map from 1252 to 437. Every byte value must survive a round trip and decode to a
 * character of its own. A few known characters are checked, along with '?' for anything a page
 * cannot hold.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/CodePage.h"

namespace {

// Holds bytes 0 to 255 in order, so one round trip covers every value.
QByteArray allBytes() {
    QByteArray b(256, '\0');
    for (int i = 0; i < 256; ++i) b[i] = char(i);
    return b;
}

TEST(CodePage, EveryByteSurvivesARoundTrip) {
    const QByteArray bytes = allBytes();
    EXPECT_EQ(plat::toCp1252(plat::fromCp1252(bytes)), bytes);
    EXPECT_EQ(plat::toCp437(plat::fromCp437(bytes)), bytes);
    // Each byte is a distinct character in both pages.
    for (const QString& s : {plat::fromCp1252(bytes), plat::fromCp437(bytes)}) {
        ASSERT_EQ(s.size(), 256);
        std::vector<char16_t> seen;
        for (QChar c : s) seen.push_back(c.unicode());
        std::sort(seen.begin(), seen.end());
        // Once sorted, equal characters sit side by side, so finding no neighbours equal proves no
        // two bytes decode alike.
        EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    }
}

TEST(CodePage, KnownCharacters) {
    EXPECT_EQ(plat::fromCp1252(QByteArray("\x80\xE9\x93", 3)), QString::fromUtf8("\u20AC\u00E9\u201C"));
    EXPECT_EQ(plat::fromCp437(QByteArray("\xB3\xC4\xDB\x82", 4)), QString::fromUtf8("\u2502\u2500\u2588\u00E9"));
    // A character the page lacks is written as '?'.
    EXPECT_EQ(plat::toCp1252(QString::fromUtf8("\u2502")), QByteArray("?"));
}

TEST(CodePage, WindowsBytesToDosBytes) {
    struct Case {
        unsigned char in;
        unsigned char out;
    };
    const Case cases[] = {
        {'A', 'A'},   {0x0D, 0x0D}, {0xE9, 0x82},  // e acute
        {0xFC, 0x81},                            // u umlaut
        {0xC7, 0x80},                            // C cedilla
        {0xA3, 0x9C},                            // pound
        {0xB0, 0xF8},                            // degree
        {0x80, '?'},                             // euro: none in 437
        {0xC0, '?'},                             // A grave: none in 437
    };
    // int(c.in) names the failing byte as a number, not as raw text.
    for (const Case& c : cases) EXPECT_EQ(plat::cp1252ToCp437(c.in), c.out) << int(c.in);
    // The array overload maps each byte as the single-byte one does and leaves ASCII unchanged.
    EXPECT_EQ(plat::cp1252ToCp437(QByteArray("caf\xE9", 4)), QByteArray("caf\x82", 4));
}

}  // namespace
