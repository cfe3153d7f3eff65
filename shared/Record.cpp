#include "shared/Record.h"

#include "platform/CodePage.h"

namespace rec {

QString trimStored(const QString& s) {
    qsizetype b = 0, e = s.size();
    auto pad = [](QChar c) { return c == QLatin1Char(' ') || c == QChar(0); };
    while (b < e && pad(s[b])) ++b;
    while (e > b && pad(s[e - 1])) --e;
    return s.mid(b, e - b);
}

QByteArrayView trimStoredBytes(const char* p, int width) {
    auto pad = [](char c) { return c == ' ' || c == '\0'; };
    int begin = 0, end = width;
    while (begin < end && pad(p[begin])) ++begin;
    // Most of a field is usually blank: the end is looked at eight bytes at a time.
    constexpr quint64 kBlanks = 0x2020202020202020ULL;
    while (end - begin >= 8) {
        quint64 word;
        std::memcpy(&word, p + end - 8, 8);
        if (word != kBlanks && word != 0) break;
        end -= 8;
    }
    while (end > begin && pad(p[end - 1])) --end;
    return QByteArrayView(p + begin, end - begin);
}

QString storedText(const char* p, int width) {
    const QByteArrayView t = trimStoredBytes(p, width);
    return plat::fromCp1252(t.data(), int(t.size()));
}

void Decoder::text(int off, int width, QString& v) { v = storedText(p_ + off, width); }

void putFixedText(char* dst, int width, const QString& v) {
    QByteArray b = plat::toCp1252(v).left(width);
    std::memcpy(dst, b.constData(), size_t(b.size()));
    std::memset(dst + b.size(), ' ', size_t(width - b.size()));
}

void Encoder::text(int off, int width, const QString& v) {
    char* p = p_ + off;
    if (storedText(p, width) != v) {
        putFixedText(p, width, v);
        return;
    }
    // Unchanged value: the stored bytes stay, whatever blanks they had; on
    // the way to the file the zero bytes around it become blanks.
    if (zeros_ == ZeroPadding::Keep) return;
    const QByteArrayView kept = trimStoredBytes(p, width);
    const qsizetype b = kept.data() - p, e = b + kept.size();
    for (int i = 0; i < width; ++i)
        if ((i < b || i >= e) && p[i] == '\0') p[i] = ' ';
}

}  // namespace rec
