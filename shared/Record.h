#pragma once
// The fixed-record convention of the board's data files, and the codec that
// turns one record image into a structure and back.
//
// A record type lists its members once, in a `fields` template, with their
// byte offsets:
//
//     struct QuickValCfg : RecordImage<8> {
//         qint16 seclevel = 0; qint16 timelimit = 0; qint32 accflags = 0;
//         template <class V> void fields(V& v) {
//             v.i16(0, seclevel); v.i16(2, timelimit); v.i32(4, accflags);
//         }
//     };
//
// decodeRecord reads the members out of an image; encodeRecord writes them
// over the image the record was read from, so bytes the program does not name
// travel through unchanged. Texts are Windows-1252 bytes on disk, trimmed of
// blanks (and of the zero bytes of never-written records) in memory, padded
// with blanks or cut when written. A text member whose value was not changed
// keeps its stored bytes exactly.
#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <array>
#include <cstring>

namespace rec {

// Trim blanks and NULs at both ends, as the programs use stored texts.
QString trimStored(const QString& s);

template <int L>
struct RecordImage {
    static constexpr int kLength = L;
    std::array<char, L> raw{};  // the image as read (all zero for a new record)
};

class Decoder {
public:
    explicit Decoder(const char* image) : p_(image) {}
    void i16(int off, qint16& v) { v = qFromLittleEndian<qint16>(p_ + off); }
    void i32(int off, qint32& v) { v = qFromLittleEndian<qint32>(p_ + off); }
    void f32(int off, float& v) {
        quint32 u = qFromLittleEndian<quint32>(p_ + off);
        std::memcpy(&v, &u, 4);
    }
    void text(int off, int width, QString& v);
    // A raw byte member (a one-character flag of code 0 or 1, say).
    void byte(int off, quint8& v) { v = quint8(p_[off]); }

private:
    const char* p_;
};

class Encoder {
public:
    explicit Encoder(char* image) : p_(image) {}
    void i16(int off, const qint16& v) { qToLittleEndian<qint16>(v, p_ + off); }
    void i32(int off, const qint32& v) { qToLittleEndian<qint32>(v, p_ + off); }
    void f32(int off, const float& v) {
        quint32 u;
        std::memcpy(&u, &v, 4);
        qToLittleEndian<quint32>(u, p_ + off);
    }
    void text(int off, int width, const QString& v);
    void byte(int off, const quint8& v) { p_[off] = char(v); }

private:
    char* p_;
};

template <class R>
R decodeRecord(const char* image) {
    R r;
    std::memcpy(r.raw.data(), image, R::kLength);
    Decoder d(r.raw.data());
    r.fields(d);
    return r;
}

template <class R>
R decodeRecord(const QByteArray& image) {
    QByteArray padded = image.left(R::kLength);
    if (padded.size() < R::kLength) padded.append(QByteArray(R::kLength - padded.size(), '\0'));
    return decodeRecord<R>(padded.constData());
}

template <class R>
QByteArray encodeRecord(const R& r) {
    R copy = r;
    QByteArray out(copy.raw.data(), R::kLength);
    Encoder e(out.data());
    copy.fields(e);
    return out;
}

// Visitor that fills every text member of an image with blanks and leaves
// the numbers alone: the image of a record the program makes from nothing.
class Blanker {
public:
    explicit Blanker(char* image) : p_(image) {}
    template <class T> void i16(int, const T&) {}
    template <class T> void i32(int, const T&) {}
    template <class T> void f32(int, const T&) {}
    template <class T> void byte(int, const T&) {}
    void text(int off, int width, const QString&) { std::memset(p_ + off, ' ', size_t(width)); }

private:
    char* p_;
};

// A new record: numbers 0, texts empty, stored as blanks when written.
template <class R>
R freshRecord() {
    R r;
    Blanker b(r.raw.data());
    r.fields(b);
    return r;
}

// Write the value into a fixed text of `width` bytes: blanks on the right, or
// cut. Used by Encoder::text when the value changed.
void putFixedText(char* dst, int width, const QString& v);

}  // namespace rec
