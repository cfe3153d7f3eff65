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
// keeps its stored bytes exactly - except in a record written to its file
// (ZeroPadding::Blank, as every Put routine writes), where the zero bytes
// around its value become blanks: a record read past the end of its file
// (all zero) goes to disk with blank texts, as the board writes them.
//
// Bytes the programs keep for later are listed too, as reserved spans:
// `v.reserved(off, width, rec::Reserved::Zero)` for a span an editor clears
// when it saves a record built from its controls (clearReserved), or
// `rec::Reserved::Carry` for one that always travels through unchanged. The
// table is also where a key field's place is read from (fieldOf), so editors
// never repeat offsets.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QList>
#include <QtEndian>
#include <array>
#include <cstring>

namespace rec {

// What an editor does with a reserved span of a record it saves.
enum class Reserved { Zero, Carry };

// One entry of a record's field table.
struct FieldSpan {
    enum Kind { I16, I32, F32, Text, Byte, ReservedZero, ReservedCarry };
    int offset = -1;
    int width = 0;
    Kind kind = Text;
    bool found() const { return offset >= 0; }
};

// Trim blanks and NULs at both ends, as the programs use stored texts.
QString trimStored(const QString& s);
// The same on the stored bytes of a text field `width` bytes wide, before
// any decoding (no other byte decodes to a blank or a NUL).
QByteArrayView trimStoredBytes(const char* field, int width);
// A stored text field decoded and trimmed: trimStored of its decoded text.
QString storedText(const char* field, int width);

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
    void reserved(int, int, Reserved) {}

private:
    const char* p_;
};

// What becomes of the zero bytes around an unchanged text's value.
enum class ZeroPadding { Keep, Blank };

class Encoder {
public:
    explicit Encoder(char* image, ZeroPadding zeros = ZeroPadding::Keep) : p_(image), zeros_(zeros) {}
    void i16(int off, const qint16& v) { qToLittleEndian<qint16>(v, p_ + off); }
    void i32(int off, const qint32& v) { qToLittleEndian<qint32>(v, p_ + off); }
    void f32(int off, const float& v) {
        quint32 u;
        std::memcpy(&u, &v, 4);
        qToLittleEndian<quint32>(u, p_ + off);
    }
    void text(int off, int width, const QString& v);
    void byte(int off, const quint8& v) { p_[off] = char(v); }
    // Reserved bytes travel through as read.
    void reserved(int, int, Reserved) {}

private:
    char* p_;
    ZeroPadding zeros_;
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
QByteArray encodeRecord(const R& r, ZeroPadding zeros = ZeroPadding::Keep) {
    R copy = r;
    QByteArray out(copy.raw.data(), R::kLength);
    Encoder e(out.data(), zeros);
    copy.fields(e);
    return out;
}

// Visitor that fills every text member and reserved span of an image with
// blanks and leaves the numbers alone: the image of a record the program
// makes from nothing.
class Blanker {
public:
    explicit Blanker(char* image) : p_(image) {}
    template <class T> void i16(int, const T&) {}
    template <class T> void i32(int, const T&) {}
    template <class T> void f32(int, const T&) {}
    template <class T> void byte(int, const T&) {}
    void text(int off, int width, const QString&) { std::memset(p_ + off, ' ', size_t(width)); }
    void reserved(int off, int width, Reserved) { std::memset(p_ + off, ' ', size_t(width)); }

private:
    char* p_;
};

// Visitor that lists the field table; with a target member, finds that
// member's span.
class FieldLister {
public:
    explicit FieldLister(const void* target = nullptr) : target_(target) {}
    void i16(int off, const qint16& v) { add(off, 2, FieldSpan::I16, &v); }
    void i32(int off, const qint32& v) { add(off, 4, FieldSpan::I32, &v); }
    void f32(int off, const float& v) { add(off, 4, FieldSpan::F32, &v); }
    void text(int off, int width, const QString& v) { add(off, width, FieldSpan::Text, &v); }
    void byte(int off, const quint8& v) { add(off, 1, FieldSpan::Byte, &v); }
    void reserved(int off, int width, Reserved k) {
        add(off, width, k == Reserved::Zero ? FieldSpan::ReservedZero : FieldSpan::ReservedCarry, nullptr);
    }

    QList<FieldSpan> spans;
    FieldSpan match;

private:
    void add(int off, int width, FieldSpan::Kind kind, const void* member) {
        const FieldSpan f{off, width, kind};
        spans.append(f);
        if (target_ && member == target_) match = f;
    }
    const void* target_;
};

// Every field and reserved span of R, in table order.
template <class R>
QList<FieldSpan> fieldTable() {
    R r;
    FieldLister l;
    r.fields(l);
    return l.spans;
}

// Where member `m` of R lies: `rec::fieldOf(&StartupEvent::command)`. Not
// found (offset -1) when the member is not in the table.
template <class R, class T>
FieldSpan fieldOf(T R::*m) {
    R r;
    FieldLister l(&(r.*m));
    r.fields(l);
    return l.match;
}

// Zero-fill the reserved spans of kind Zero: what an editor writes there
// when it saves a record built from its controls.
template <class R>
void clearReserved(R& r) {
    for (const FieldSpan& f : fieldTable<R>())
        if (f.kind == FieldSpan::ReservedZero) std::memset(r.raw.data() + f.offset, 0, size_t(f.width));
}

// A new record: numbers 0, texts empty, stored as blanks when written.
template <class R>
R freshRecord() {
    R r;
    Blanker b(r.raw.data());
    r.fields(b);
    return r;
}

// The first text member of the image holding a control byte (1 to 31, or
// 127): a record no program of the board writes so. Zero bytes are none:
// a never-written record holds them. Not found (offset -1) when there is none.
template <class R>
FieldSpan textWithControlByte(const R& r) {
    for (const FieldSpan& f : fieldTable<R>()) {
        if (f.kind != FieldSpan::Text) continue;
        for (int i = f.offset; i < f.offset + f.width; ++i) {
            const quint8 b = quint8(r.raw[size_t(i)]);
            if ((b >= 1 && b < 32) || b == 127) return f;
        }
    }
    return {};
}

// The image of a fresh record as it goes to its file: what a write puts in
// every record it creates before the one it writes.
template <class R>
QByteArray freshImage() {
    return encodeRecord(freshRecord<R>(), ZeroPadding::Blank);
}

// Write the value into a fixed text of `width` bytes: blanks on the right, or
// cut. Used by Encoder::text when the value changed.
void putFixedText(char* dst, int width, const QString& v);

}  // namespace rec
