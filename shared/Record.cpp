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
    // Unchanged value: keep the stored bytes, whatever padding they had.
    if (trimStored(plat::fromCp1252(p_ + off, width)) == v) return;
    putFixedText(p_ + off, width, v);
}

}  // namespace rec
