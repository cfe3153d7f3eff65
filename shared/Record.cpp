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

void Decoder::text(int off, int width, QString& v) {
    v = trimStored(plat::fromCp1252(p_ + off, width));
}

void putFixedText(char* dst, int width, const QString& v) {
    QByteArray b = plat::toCp1252(v).left(width);
    std::memcpy(dst, b.constData(), size_t(b.size()));
    std::memset(dst + b.size(), ' ', size_t(width - b.size()));
}

void Encoder::text(int off, int width, const QString& v) {
    char* p = p_ + off;
    if (trimStored(plat::fromCp1252(p, width)) != v) {
        putFixedText(p, width, v);
        return;
    }
    // Unchanged value: the stored bytes stay, whatever blanks they had; on
    // the way to the file the zero bytes around it become blanks.
    if (zeros_ == ZeroPadding::Keep) return;
    int b = 0, e = width;
    auto pad = [](char c) { return c == ' ' || c == '\0'; };
    while (b < e && pad(p[b])) ++b;
    while (e > b && pad(p[e - 1])) --e;
    for (int i = 0; i < width; ++i)
        if ((i < b || i >= e) && p[i] == '\0') p[i] = ' ';
}

}  // namespace rec
