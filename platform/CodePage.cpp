/*
 * Converts between Unicode text and the single-byte pages Windows-1252 and 437. Bytes below 128
 * stand for themselves; each page's table gives the code point of every byte from 128 up. Decoding
 * reads that table directly. Encoding and the 1252-to-437 conversion use a reverse map, built once
 * per page on first use.
 */
#include "platform/CodePage.h"

#include <array>

namespace plat {
namespace {
#include "platform/CodePageTables.inc"

// Indexed by UTF-16 unit; where two high bytes share a code point, the later byte is kept.
struct Reverse {
    // Unicode code point -> byte, for the code points the table uses.
    std::array<unsigned char, 0x10000> map{};
    std::array<bool, 0x10000> has{};
    explicit Reverse(const char16_t* high) {
        for (int b = 0; b < 128; ++b) { map[b] = uchar(b); has[b] = true; }
        for (int i = 0; i < 128; ++i) {
            map[high[i]] = uchar(128 + i);
            has[high[i]] = true;
        }
    }
};

const Reverse& rev1252() { static const Reverse r(kCp1252High); return r; }
const Reverse& rev437() { static const Reverse r(kCp437High); return r; }

QString decode(const char* data, int size, const char16_t* high) {
    QString s;
    s.resize(size);
    QChar* out = s.data();
    for (int i = 0; i < size; ++i) {
        const uchar b = uchar(data[i]);
        out[i] = b < 128 ? QChar(b) : QChar(high[b - 128]);
    }
    return s;
}

// One output byte per UTF-16 unit, so the result always has text.size() bytes.
QByteArray encode(const QString& text, const Reverse& r) {
    QByteArray out;
    out.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        out[i] = r.has[c] ? char(r.map[c]) : '?';
    }
    return out;
}

}  // namespace

QString fromCp1252(const QByteArray& bytes) { return decode(bytes.constData(), int(bytes.size()), kCp1252High); }
QString fromCp1252(const char* data, int size) { return decode(data, size, kCp1252High); }
QByteArray toCp1252(const QString& text) { return encode(text, rev1252()); }
QString fromCp437(const QByteArray& bytes) { return decode(bytes.constData(), int(bytes.size()), kCp437High); }
QByteArray toCp437(const QString& text) { return encode(text, rev437()); }

// Goes through Unicode: the byte's 1252 code point is looked up in the 437 reverse map.
unsigned char cp1252ToCp437(unsigned char b) {
    if (b < 128) return b;
    const char16_t c = kCp1252High[b - 128];
    const Reverse& r = rev437();
    return r.has[c] ? r.map[c] : uchar('?');
}

QByteArray cp1252ToCp437(const QByteArray& bytes) {
    QByteArray out(bytes);
    for (char& c : out) c = char(cp1252ToCp437(uchar(c)));
    return out;
}

}  // namespace plat
