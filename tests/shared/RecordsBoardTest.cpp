// Layouts of the board's configuration records, checked against hand-built
// byte images: every member at its offset, unnamed bytes carried through.
#include <gtest/gtest.h>

#include <QtEndian>
#include <functional>
#include <map>
#include <vector>

#include "shared/RecordsBoard.h"
#include "shared/RecordsDatabase.h"
#include "tests/common/TempBoard.h"

namespace {

// How a member sits in the record image.
enum class Kind { I16, I32, Text, LeadText, Byte };

// Each entry places one member in the record image. The tests build byte images from these entries
// and compare them with what the routines read and write. Numbers take their width from the kind,
// e.g. I32 is four bytes, so `width` is read only for texts and is 0 otherwise.
struct Field {
    int off;
    Kind kind;
    int width = 0;       // texts only
    // Left empty, sample() generates a text from the offset. EventsCfg sets both texts ("09:30",
    // "23:05") because its time reader normalises what it reads, so a generated "t0" would come
    // back as "00:00" rather than as stored.
    QString first = {};  // stored text when the generated one would not do
    QString second = {};
};

// A value as the test sees it: numbers widened, texts as read.
using Value = std::variant<qint64, QString>;

// One record type, with its typed record hidden behind Values so a single parameterised suite can
// drive every type. makeCase fills it in, and cases() adds the editor's layout afterwards.
struct RecordCase {
    const char* name;
    // Bytes per record, taken from R::kLength. The tests place record n (1-based) at byte (n - 1)
    // * length of the file.
    int length;
    QString file;  // relative to the board root
    // getName and putName are the routine names that the error log and the editor's layout must
    // use. The failure test looks for them as "  modZELK <name> - " in the logged lines.
    const char* getName;
    const char* putName;
    std::vector<Field> layout;
    // Read record n; the members in layout order.
    std::function<std::vector<Value>(qint16 n, qint16& flag)> read;
    // Read record `from`, set its members to `values` (layout order), write
    // it as record `to`.
    std::function<void(qint16 from, qint16 to, const std::vector<Value>& values, qint16& flag)> rewrite;
    // The file as its editor sees it.
    std::function<RecordFileLayout()> fileLayout = {};
};

// Converts one typed member of R to a Value and back. Keeping the accessors in the same order as
// the layout makes Value i belong to layout[i].
template <class R>
struct Access {
    std::function<Value(const R&)> get;
    std::function<void(R&, const Value&)> set;
};

// Builds the Access for member m of whatever R is in scope, so each use sits after a `using R =
// ...`. Get widens the member to qint64. Set casts back to the member's own type, so a value too
// wide for it is cut to that width.
#define NUM(m)                                                                         \
    Access<R> {                                                                        \
        [](const R& r) { return Value(qint64(r.m)); },                                 \
            [](R& r, const Value& v) { r.m = decltype(r.m)(std::get<qint64>(v)); }     \
    }
// The text counterpart of NUM: the QString is held in the Value as it is, with no conversion
// either way.
#define TXT(m)                                                                         \
    Access<R> {                                                                        \
        [](const R& r) { return Value(r.m); },                                         \
            [](R& r, const Value& v) { r.m = std::get<QString>(v); }                   \
    }

// Takes the (Field, Access) pairs apart into the layout and an accessor list, both kept in the
// caller's order. That shared order is what lets the Value vectors passed to and from read and
// rewrite line up with layout entries.
template <class R>
RecordCase makeCase(const char* name, QString file, const char* getName, const char* putName,
                    std::function<R(qint16, qint16&)> get, std::function<void(qint16, const R&, qint16&)> put,
                    std::vector<std::pair<Field, Access<R>>> members) {
    // read, rewrite and fileLayout start empty here. The two lambdas below fill read and rewrite,
    // and cases() sets fileLayout from its map.
    RecordCase c{name, R::kLength, std::move(file), getName, putName, {}, {}, {}, {}};
    std::vector<Access<R>> access;
    for (auto& [f, a] : members) {
        c.layout.push_back(f);
        access.push_back(a);
    }
    // Whatever get returns is turned into Values, even when get sets flag. The failure test relies
    // on this to see the zero record that a failed read gives.
    c.read = [get, access](qint16 n, qint16& flag) {
        const R r = get(n, flag);
        std::vector<Value> out;
        for (const auto& a : access) out.push_back(a.get(r));
        return out;
    };
    // The record is first read from `from`, so bytes the typed record keeps from that read go back
    // out with the write. When the read sets flag, the function returns before put, so a failed
    // read never leads to a write.
    c.rewrite = [get, put, access](qint16 from, qint16 to, const std::vector<Value>& values, qint16& flag) {
        R r = get(from, flag);
        if (flag != 0) return;
        // values must hold one entry per accessor, in layout order; nothing here checks the count.
        for (size_t i = 0; i < access.size(); ++i) access[i].set(r, values[i]);
        put(to, r, flag);
    };
    return c;
}

// Bytes no member covers: a pattern no blank-padding or zeroing produces.
QByteArray filler(int length) {
    // Bytes cycle through 0xC0..0xDF. For a 40-byte record, offsets 0..31 get C0..DF and offsets
    // 32..39 get C0..C7. None of these is a space or a zero, so a write that blanks or zeroes an
    // uncovered byte changes the image.
    QByteArray b(length, '\0');
    for (int i = 0; i < length; ++i) b[i] = char(0xC0 + i % 32);
    return b;
}

// The value a member gets in image `which` (0 or 1), as stored and as read.
struct Sample {
    // The exact bytes placed at the member's offset: little-endian for numbers, Latin-1 padded
    // with spaces for texts.
    QByteArray stored;
    // What the accessor must return for those bytes. For texts this is the text without its
    // trailing padding, so readers are expected to drop trailing blanks and keep leading ones.
    Value read;
};

// Values depend on the offset and on `which`, so members differ from one another and every member
// differs between image 0 and image 1. For example, an I16 at offset 44 gives 0x112C (stored 2C
// 11) for image 0 and 0x122D for image 1.
Sample sample(const Field& f, int which) {
    switch (f.kind) {
    case Kind::I16: {
        const qint16 v = qint16(0x1100 + f.off + which * 0x0101);
        QByteArray b(2, '\0');
        qToLittleEndian<qint16>(v, b.data());
        return {b, qint64(v)};
    }
    case Kind::I32: {
        // An I32 at offset 40 gives 0x22000000 + 120 = 0x22000078, stored 78 00 00 22 for image 0.
        // Adding 0x00010001 gives 0x22010079 for image 1.
        const qint32 v = qint32(0x22000000 + f.off * 3 + which * 0x00010001);
        QByteArray b(4, '\0');
        qToLittleEndian<qint32>(v, b.data());
        return {b, qint64(v)};
    }
    case Kind::Byte: {
        // Both values are nonzero and differ from each other. BatchFlagIsAnyByteButZero below
        // shows that any nonzero byte reads as batch-capable.
        const quint8 v = which == 0 ? 0x20 : 0x01;
        return {QByteArray(1, char(v)), qint64(v)};
    }
    case Kind::Text:
    case Kind::LeadText: {
        QString t = which == 0 ? f.first : f.second;
        if (t.isEmpty()) {
            // A one-character text gets a letter from its offset. At offset 66, image 0 gives 'A'
            // + 66 % 26 = 'O', and image 1 gives 'A' + 73 % 26 = 'V'.
            if (f.width == 1) t = QString(QChar(u'A' + (f.off + which * 7) % 26));
            else t = (which == 0 ? QStringLiteral("t") : QStringLiteral("new")) + QString::number(f.off);
            // LeadText adds two leading blanks for image 0 and one for image 1. This checks that
            // random lines keep leading blanks exactly and that a change in their count is
            // written.
            if (f.kind == Kind::LeadText) t = (which == 0 ? QStringLiteral("  ") : QStringLiteral(" ")) + t;
            // Only generated texts are cut to the width. The first and second overrides are used
            // as given.
            t = t.left(f.width);
        }
        QByteArray b = t.toLatin1();
        // Padding fills the field to its full width with spaces, which is how the board stores
        // texts and what a fresh record holds.
        b.append(QByteArray(f.width - b.size(), ' '));
        return {b, t};
    }
    }
    // Reached only for a Kind value outside the enumerators, and gives an empty Sample.
    return {};
}

QByteArray image(const RecordCase& c, int which) {
    // Members are laid over the filler at their offsets, and replace() with an equal size keeps
    // the length. Gaps keep the filler: in ChannelsCfg, bytes 50..51 lie between serialport
    // (48..49) and baseaddy (52).
    QByteArray img = filler(c.length);
    for (const Field& f : c.layout) {
        const QByteArray s = sample(f, which).stored;
        img.replace(f.off, s.size(), s);
    }
    return img;
}

std::vector<RecordCase> cases() {
    // Each block sets R with a `using` so that the NUM and TXT expansions inside it refer to that
    // record type.
    std::vector<RecordCase> v;
    {
        using R = ChannelsCfg;
        // No member covers bytes 50..51, so they stay filler and test that uncovered bytes
        // survive.
        v.push_back(makeCase<R>("ChannelsCfg", "main/CHANNELS.CFG", "GetChannelsCfg", "PutChannelsCfg", GetChannelsCfg,
                                PutChannelsCfg,
                                {{{0, Kind::Text, 40}, TXT(init1)},
                                 {{40, Kind::I32}, NUM(baudrate)},
                                 {{44, Kind::I16}, NUM(lockedbaud)},
                                 {{46, Kind::I16}, NUM(rtscts)},
                                 {{48, Kind::I16}, NUM(serialport)},
                                 {{52, Kind::I16}, NUM(baseaddy)},
                                 {{54, Kind::I16}, NUM(irq)},
                                 {{56, Kind::I32}, NUM(minbaud)}}));
    }
    {
        using R = ChannelXCfg;
        // No member covers bytes 190..191, between serialport at 188 and baseaddy at 192.
        v.push_back(makeCase<R>("ChannelXCfg", "main/CHANNELX.CFG", "GetChannelXCfg", "PutChannelXCfg", GetChannelXCfg,
                                PutChannelXCfg,
                                {{{0, Kind::Text, 40}, TXT(init1)},
                                 {{40, Kind::Text, 40}, TXT(init2)},
                                 {{80, Kind::Text, 40}, TXT(init3)},
                                 {{120, Kind::Text, 20}, TXT(answer)},
                                 {{140, Kind::Text, 20}, TXT(dial)},
                                 {{160, Kind::Text, 20}, TXT(offhook)},
                                 {{180, Kind::I32}, NUM(baudrate)},
                                 {{184, Kind::I16}, NUM(lockedbaud)},
                                 {{186, Kind::I16}, NUM(rtscts)},
                                 {{188, Kind::I16}, NUM(serialport)},
                                 {{192, Kind::I16}, NUM(baseaddy)},
                                 {{194, Kind::I16}, NUM(irq)},
                                 {{196, Kind::I32}, NUM(minbaud)}}));
    }
    // Downloads and uploads share ProtocolCfg and one member list, so the list is built once and
    // used for both files.
    for (const bool upload : {false, true}) {
        using R = ProtocolCfg;
        // hotkey (1 byte), desc (23), batch (24) and cmd (25..72) make 73 bytes. These are the
        // 73-byte records that BatchFlagIsAnyByteButZero writes.
        std::vector<std::pair<Field, Access<R>>> m{{{0, Kind::Text, 1}, TXT(hotkey)},
                                                   {{1, Kind::Text, 23}, TXT(desc)},
                                                   {{24, Kind::Byte}, NUM(batch)},
                                                   {{25, Kind::Text, 48}, TXT(cmd)}};
        if (upload)
            v.push_back(makeCase<R>("UploadCfg", "main/UPLOAD.CFG", "GetUploadCfg", "PutUploadCfg", GetUploadCfg,
                                    [](qint16 n, const R& r, qint16& f) { PutUploadCfg(n, r, f); }, m));
        else
            v.push_back(makeCase<R>("DownloadCfg", "main/DOWNLOAD.CFG", "GetDownloadCfg", "PutDownloadCfg",
                                    GetDownloadCfg, PutDownloadCfg, m));
    }
    {
        using R = DoorsCfg;
        // Members end at byte 71 (doorcredits at 69..70). In the 74-byte file that
        // NewRecordsAndIndentedRandomLines writes, bytes 71..73 are covered by no member.
        v.push_back(makeCase<R>("DoorsCfg", "main/DOORS.CFG", "GetDoorsCfg", "PutDoorsCfg", GetDoorsCfg, PutDoorsCfg,
                                {{{0, Kind::Text, 32}, TXT(doordesc)},
                                 {{32, Kind::Text, 32}, TXT(doorcommand)},
                                 {{64, Kind::I16}, NUM(doorminsl)},
                                 {{66, Kind::Text, 1}, TXT(dooraccflag)},
                                 {{67, Kind::I16}, NUM(doorsingleuser)},
                                 {{69, Kind::I16}, NUM(doorcredits)}}));
    }
    {
        using R = EventsCfg;
        v.push_back(makeCase<R>("EventsCfg", "main/EVENTS.CFG", "GetEventsCfg", "PutEventsCfg", GetEventsCfg,
                                PutEventsCfg,
                                {{{0, Kind::Text, 5, "09:30", "23:05"}, TXT(evttime)},
                                 {{5, Kind::Text, 6, "261213", "261214"}, TXT(evtdate)},
                                 {{11, Kind::I16}, NUM(evttype)},
                                 {{13, Kind::Text, 32}, TXT(evtcommand)}}));
    }
    {
        using R = QuickValCfg;
        v.push_back(makeCase<R>("QuickValCfg", "main/QUICKVAL.CFG", "GetQuickValCfg", "PutQuickValCfg",
                                GetQuickValCfg, PutQuickValCfg,
                                {{{0, Kind::I16}, NUM(seclevel)}, {{2, Kind::I16}, NUM(timelimit)},
                                 {{4, Kind::I32}, NUM(accflags)}}));
    }
    {
        using R = MultiFBXCfg;
        v.push_back(makeCase<R>("MultiFBXCfg", "main/MULTIFBX.CFG", "GetMultiFBXCfg", "PutMultiFBXCfg",
                                GetMultiFBXCfg, PutMultiFBXCfg,
                                {{{0, Kind::Text, 40}, TXT(multifbdesc)},
                                 {{40, Kind::Text, 40}, TXT(multifbhandle)},
                                 {{80, Kind::I32}, NUM(multifbuser)},
                                 {{84, Kind::Text, 80}, TXT(multifbaddress)},
                                 {{164, Kind::I16}, NUM(multifbnetno)}}));
    }
    {
        using R = RandomCfg;
        // Three 70-byte lines make 210 bytes, the size of the one-record RANDOM.CFG checked below.
        v.push_back(makeCase<R>("RandomCfg", "main/RANDOM.CFG", "GetRandomCfg", "PutRandomCfg", GetRandomCfg,
                                PutRandomCfg,
                                {{{0, Kind::LeadText, 70}, TXT(randomline1)},
                                 {{70, Kind::LeadText, 70}, TXT(randomline2)},
                                 {{140, Kind::LeadText, 70}, TXT(randomline3)}}));
    }
    {
        using R = TextSectCfg;
        v.push_back(makeCase<R>("TextSectCfg", "main/TEXTSECT.CFG", "GetTextSectCfg", "PutTextSectCfg",
                                GetTextSectCfg, PutTextSectCfg,
                                {{{0, Kind::Text, 32}, TXT(textsectdesc)},
                                 {{32, Kind::Text, 32}, TXT(textsectpath)},
                                 {{64, Kind::I16}, NUM(textsectminsl)},
                                 {{66, Kind::Text, 1}, TXT(textsectaccflag)}}));
    }
    {
        using R = TextDat;
        // The file number 12 is fixed in both routines and in textDatLayout(12), so the case uses
        // dat/TEXT12.DAT.
        v.push_back(makeCase<R>(
            "TextDat", "dat/TEXT12.DAT", "GetTextDat", "PutTextDat",
            [](qint16 n, qint16& f) { return GetTextDat(12, n, f); },
            [](qint16 n, const R& r, qint16& f) { PutTextDat(12, n, r, f); },
            {{{0, Kind::Text, 32}, TXT(description)}, {{32, Kind::Text, 12}, TXT(filename)}}));
    }
    {
        using R = VoteCfg;
        std::vector<std::pair<Field, Access<R>>> m{{{0, Kind::Text, 64}, TXT(votequestion)},
                                                   {{64, Kind::I16}, NUM(voterespcount)}};
        // The eight responses sit at 66, 126, …, 486, each 60 bytes wide, so the last ends at 546.
        // The loop index i is captured by value so each accessor reads and writes its own slot.
        for (int i = 0; i < 8; ++i)
            m.push_back({{66 + 60 * i, Kind::Text, 60},
                         Access<R>{[i](const R& r) { return Value(r.voteresp[size_t(i)]); },
                                   [i](R& r, const Value& val) { r.voteresp[size_t(i)] = std::get<QString>(val); }}});
        v.push_back(makeCase<R>("VoteCfg", "main/VOTE.CFG", "GetVoteCfg", "PutVoteCfg", GetVoteCfg, PutVoteCfg, m));
    }
    {
        using R = DbGroupCfg;
        // GetDbGroupCfg takes an extra text argument, given empty here. Bytes 67..68, between
        // DbDesc and DbFirstDb, are covered by no member.
        v.push_back(makeCase<R>("DbGroupCfg", "main/DBGROUP.CFG", "GetDbGroupCfg", "PutDbGroupCfg",
                                [](qint16 n, qint16& f) { return GetDbGroupCfg(n, QString(), f); }, PutDbGroupCfg,
                                {{{0, Kind::Text, 1}, TXT(DbKind)},
                                 {{1, Kind::Text, 1}, TXT(DbTopic)},
                                 {{2, Kind::Text, 65}, TXT(DbDesc)},
                                 {{69, Kind::I32}, NUM(DbFirstDb)},
                                 {{73, Kind::I32}, NUM(DbLastDb)}}));
    }
    {
        using R = DatabaseCfg;
        v.push_back(makeCase<R>("DatabaseCfg", "main/DATABASE.CFG", "GetDatabaseCfg", "PutDatabaseCfg",
                                GetDatabaseCfg, PutDatabaseCfg,
                                {{{0, Kind::Text, 8}, TXT(DbFilename)},
                                 {{8, Kind::Text, 32}, TXT(DbFilepath)},
                                 {{40, Kind::Text, 32}, TXT(DbDesc)},
                                 {{72, Kind::I16}, NUM(DbPrivate)},
                                 {{74, Kind::Text, 1}, TXT(DbGroupId)},
                                 {{75, Kind::I16}, NUM(DbMaxmsg)},
                                 {{77, Kind::I16}, NUM(DbMinreadsl)},
                                 {{79, Kind::I16}, NUM(DbMinwritesl)},
                                 {{81, Kind::I16}, NUM(DbAgelimit)},
                                 {{83, Kind::I32}, NUM(dbAccFlags)},
                                 {{87, Kind::I16}, NUM(DbTagline)},
                                 {{89, Kind::I16}, NUM(DbDispname)},
                                 {{91, Kind::I16}, NUM(DbRandtitle)},
                                 {{93, Kind::I16}, NUM(DbQwkconfno)},
                                 {{95, Kind::I16}, NUM(DbModerator)},
                                 {{97, Kind::I16}, NUM(DbValidate)},
                                 {{99, Kind::I16}, NUM(DbFreqable)},
                                 {{101, Kind::I16}, NUM(DbDevicetype)},
                                 {{103, Kind::Text, 1}, TXT(DbKind)}}));
    }
    // Each file's one layout, which its routines and its editor share.
    const std::map<std::string, std::function<RecordFileLayout()>> layouts{
        {"ChannelsCfg", channelsCfgLayout},
        {"ChannelXCfg", channelXCfgLayout},
        {"DownloadCfg", downloadCfgLayout},
        {"UploadCfg", uploadCfgLayout},
        {"DoorsCfg", doorsCfgLayout},
        {"EventsCfg", eventsCfgLayout},
        {"QuickValCfg", quickValCfgLayout},
        {"MultiFBXCfg", multiFBXCfgLayout},
        {"RandomCfg", randomCfgLayout},
        {"TextSectCfg", textSectCfgLayout},
        {"TextDat", [] { return textDatLayout(12); }},
        {"VoteCfg", voteCfgLayout},
        {"DbGroupCfg", dbGroupCfgLayout},
        {"DatabaseCfg", databaseCfgLayout},
    };
    // at() throws when a case name has no entry, so every new case needs a line in the map above.
    for (RecordCase& c : v) c.fileLayout = layouts.at(c.name);
    return v;
}

// Makes gtest print a failing parameter as its name instead of a raw dump of its bytes.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class RecordLayout : public ::testing::TestWithParam<RecordCase> {};

// Record 2 of a three-record file: read, written back unchanged, then
// rewritten with every member changed. The neighbours and every byte no
// member covers must come through untouched.
TEST_P(RecordLayout, MembersSitAtTheirOffsetsAndOtherBytesSurvive) {
    const RecordCase& c = GetParam();
    TempBoard b;
    // The neighbouring records 1 and 3 are whole records of one repeated byte, so a write that
    // spills past record 2 shows up as changed bytes.
    const QByteArray before(c.length, 'Z'), after(c.length, '3');
    const QByteArray original = before + image(c, 0) + after;
    b.write(c.file, original);

    // Starting at 7 instead of 0 means that a routine which never sets the flag fails the check
    // below.
    qint16 flag = 7;
    const std::vector<Value> got = c.read(2, flag);
    ASSERT_EQ(flag, 0);
    ASSERT_EQ(got.size(), c.layout.size());
    std::vector<Value> changed;
    for (size_t i = 0; i < c.layout.size(); ++i) {
        EXPECT_EQ(got[i], sample(c.layout[i], 0).read) << "member at offset " << c.layout[i].off;
        changed.push_back(sample(c.layout[i], 1).read);
    }

    // Writing back the values just read must reproduce the whole file, including filler bytes and
    // both neighbours.
    c.rewrite(2, 2, got, flag);
    ASSERT_EQ(flag, 0);
    EXPECT_EQ(b.read(c.file), original) << "an unchanged record must be written back byte for byte";

    c.rewrite(2, 2, changed, flag);
    ASSERT_EQ(flag, 0);
    const QByteArray expected = before + image(c, 1) + after;
    const QByteArray written = b.read(c.file);
    ASSERT_EQ(written.size(), expected.size());
    // Bytes are compared one at a time to name where they differ. For i = length + 3, the message
    // reads "byte 3 of record 2".
    for (int i = 0; i < expected.size(); ++i)
        ASSERT_EQ(quint8(written[i]), quint8(expected[i])) << "byte " << i % c.length << " of record " << i / c.length + 1;
    EXPECT_TRUE(b.errorLogLines().isEmpty());
}

// The error contract: a failed read gives a zero record, a failed write
// changes nothing, and each logs one line under the routine's own name.
TEST_P(RecordLayout, FailuresAreLoggedUnderTheRoutinesName) {
    const RecordCase& c = GetParam();
    TempBoard b;
    qint16 flag = 0;
    // Record 1 of a file that does not exist yet. This read gives the first of the two expected
    // log lines.
    const std::vector<Value> zero = c.read(1, flag);  // no file yet
    EXPECT_EQ(flag, -1);
    for (size_t i = 0; i < zero.size(); ++i)
        EXPECT_TRUE(zero[i] == Value(qint64(0)) || zero[i] == Value(QString())) << "member at " << c.layout[i].off;
    EXPECT_FALSE(b.exists(c.file)) << "a reader never creates its file";

    b.write(c.file, image(c, 0));
    std::vector<Value> values;
    for (const Field& f : c.layout) values.push_back(sample(f, 1).read);
    // Record 1 exists now, so the read inside rewrite succeeds. The put targets record 0, below
    // the 1-based range, so it fails with -1, leaves the file as image 0 and gives the second log
    // line.
    c.rewrite(1, 0, values, flag);
    EXPECT_EQ(flag, -1);
    EXPECT_EQ(b.read(c.file), image(c, 0));

    const QStringList log = b.errorLogLines();
    ASSERT_EQ(log.size(), 2);
    // The lines are checked in order: the Get failure first, then the Put failure.
    EXPECT_TRUE(log[0].contains(QStringLiteral("  modZELK %1 - ").arg(QLatin1String(c.getName)))) << log[0].toStdString();
    EXPECT_TRUE(log[1].contains(QStringLiteral("  modZELK %1 - ").arg(QLatin1String(c.putName)))) << log[1].toStdString();
}

// The editor's layout is the routines' file: a record written where the
// layout says is what the Get routine reads, and both routines log under the
// names the layout gives.
TEST_P(RecordLayout, TheLayoutIsTheRoutinesFile) {
    const RecordCase& c = GetParam();
    const RecordFileLayout layout = c.fileLayout();
    EXPECT_EQ(layout.length, c.length);
    EXPECT_EQ(layout.getName, QLatin1String(c.getName));
    EXPECT_EQ(layout.putName, QLatin1String(c.putName));

    TempBoard b;
    QString error;
    // Writes record 2 of a file that does not exist yet, through the layout's path and its fresh
    // fill. Record 1 is not checked here; only the bytes from offset `length` on must equal image
    // 0.
    ASSERT_TRUE(rec::writeRecordBytes(layout.dosPath(), layout.length, 2, image(c, 0), layout.fresh, error)) << error.toStdString();
    EXPECT_EQ(b.read(c.file).mid(c.length), image(c, 0));
    qint16 flag = 7;
    // The Get routine must read back, member by member, the bytes the editor's writer placed.
    const std::vector<Value> got = c.read(2, flag);
    ASSERT_EQ(flag, 0);
    for (size_t i = 0; i < c.layout.size(); ++i)
        EXPECT_EQ(got[i], sample(c.layout[i], 0).read) << "member at offset " << c.layout[i].off;
}

// A write past the end makes the records between fresh ones, as the board
// makes them: texts blank (never zero bytes, which the board would show),
// numbers 0. A partial record at the old end keeps its bytes and is
// completed the same way.
TEST_P(RecordLayout, AWritePastTheEndMakesFreshRecordsBetween) {
    const RecordCase& c = GetParam();
    TempBoard b;
    // Five bytes of a partial record follow record 1, so the write below has to complete that
    // partial record.
    const QByteArray partial(5, '\x9C');
    b.write(c.file, image(c, 0) + partial);
    std::vector<Value> values;
    for (const Field& f : c.layout) values.push_back(sample(f, 1).read);
    qint16 flag = 7;
    // Reading record 1 and writing it as record 4 of a file that holds one and a partial record.
    // The file must grow to four records: record 1 unchanged, record 2 made of the partial bytes
    // plus fresh bytes, record 3 wholly fresh, and record 4 equal to image 1.
    c.rewrite(1, 4, values, flag);
    ASSERT_EQ(flag, 0);
    const QByteArray file = b.read(c.file);
    ASSERT_EQ(file.size(), 4 * c.length);
    EXPECT_EQ(file.left(c.length), image(c, 0));
    EXPECT_EQ(file.mid(c.length, partial.size()), partial);
    EXPECT_EQ(file.mid(3 * c.length), image(c, 1));
    for (qint16 n : {2, 3}) {
        SCOPED_TRACE(n);
        const std::vector<Value> got = c.read(n, flag);
        ASSERT_EQ(flag, 0);
        const QByteArray rec = file.mid((n - 1) * c.length, c.length);
        for (size_t i = 0; i < c.layout.size(); ++i) {
            const Field& f = c.layout[i];
            const bool text = f.kind == Kind::Text || f.kind == Kind::LeadText;
            const int width = text ? f.width : f.kind == Kind::I32 ? 4 : f.kind == Kind::I16 ? 2 : 1;
            // A member that starts within the first five bytes of record 2 is skipped whole, even
            // when it runs past them. QuickValCfg's accflags at offset 4 is one such member.
            if (n == 2 && f.off < partial.size()) continue;  // the partial record's own bytes
            // The event time's reader makes a blank time "00:00".
            const bool time = std::string(c.name) == "EventsCfg" && f.off == 0;
            const Value blank = time ? Value(QStringLiteral("00:00")) : Value(QString());
            EXPECT_EQ(got[i], text ? blank : Value(qint64(0))) << "member at offset " << f.off;
            // On disk, fresh text bytes are spaces and fresh number bytes are zero. The Byte kind
            // counts as a number here, with a width of 1.
            EXPECT_EQ(rec.mid(f.off, width), QByteArray(width, text ? ' ' : '\0')) << "member at offset " << f.off;
        }
    }
    EXPECT_TRUE(b.errorLogLines().isEmpty());
}

// Test names come from the case names, which hold only letters and digits as gtest requires.
INSTANTIATE_TEST_SUITE_P(BoardRecords, RecordLayout, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<RecordCase>& i) { return std::string(i.param.name); });

}  // namespace

TEST(BoardRecords, EventTimeIsNormalisedOnReadOnly) {
    TempBoard b;
    struct {
        const char* stored;
        const char* read;
    } rows[] = {{"7:5  ", "07:05"}, {"25:61", "00:00"}, {"1230 ", "00:00"}, {"23:60", "23:00"}, {"     ", "00:00"}};
    for (const auto& row : rows) {
        // 45 bytes reach the end of evtcommand (13 + 32), one record of blanks with only the time
        // set.
        QByteArray img(45, ' ');
        img.replace(0, 5, row.stored);
        b.write("main/EVENTS.CFG", img);
        qint16 flag = 7;
        EXPECT_EQ(GetEventsCfg(1, flag).evttime, QString::fromLatin1(row.read)) << row.stored;
        EXPECT_EQ(flag, 0);
        // Normalising happens on read only; the stored bytes are never rewritten.
        EXPECT_EQ(b.read("main/EVENTS.CFG"), img);
    }
}

TEST(BoardRecords, BatchFlagIsAnyByteButZero) {
    TempBoard b;
    // Three 73-byte records with batch bytes 0, a space and 1 at offset 24. Only the zero reads as
    // not batch-capable.
    QByteArray file(73 * 3, ' ');
    file[24] = '\0';
    file[73 + 24] = ' ';
    file[146 + 24] = '\1';
    b.write("main/DOWNLOAD.CFG", file);
    qint16 flag = 0;
    EXPECT_FALSE(GetDownloadCfg(1, flag).batchCapable());
    EXPECT_TRUE(GetDownloadCfg(2, flag).batchCapable());
    EXPECT_TRUE(GetDownloadCfg(3, flag).batchCapable());
}

// A new record's texts are blanks on disk; a random line keeps the leading
// blanks it was given, and loses them when it is given none.
TEST(BoardRecords, NewRecordsAndIndentedRandomLines) {
    TempBoard b;
    qint16 flag = 0;
    // A new DOORS.CFG written as record 1 of a fresh record is 74 bytes long. Texts not set are
    // blanks, such as the access flag at byte 66. Bytes 71..73, which no member covers, are zero.
    DoorsCfg door = rec::freshRecord<DoorsCfg>();
    door.doordesc = QStringLiteral("Trade Wars");
    PutDoorsCfg(1, door, flag);
    ASSERT_EQ(flag, 0);
    const QByteArray d = b.read("main/DOORS.CFG");
    ASSERT_EQ(d.size(), 74);
    EXPECT_EQ(d.mid(0, 32), QByteArray("Trade Wars").leftJustified(32, ' '));
    EXPECT_EQ(d[66], ' ');
    EXPECT_EQ(d.mid(71, 3), QByteArray(3, '\0'));

    RandomCfg r = rec::freshRecord<RandomCfg>();
    // The two leading blanks are stored and read back. The other two lines were never set, so they
    // are all blanks on disk and read as empty.
    r.randomline1 = QStringLiteral("  Indented");
    PutRandomCfg(1, r, flag);
    ASSERT_EQ(flag, 0);
    EXPECT_EQ(b.read("main/RANDOM.CFG"), QByteArray("  Indented").leftJustified(210, ' '));
    r = GetRandomCfg(1, flag);
    EXPECT_EQ(r.randomline1, QStringLiteral("  Indented"));
    EXPECT_EQ(r.randomline2, QString());
    // Without leading blanks the line is stored flush left, so nothing of the earlier indent
    // remains.
    r.randomline1 = QStringLiteral("Indented");
    PutRandomCfg(1, r, flag);
    EXPECT_EQ(b.read("main/RANDOM.CFG"), QByteArray("Indented").leftJustified(210, ' '));
    EXPECT_EQ(GetRandomCfg(1, flag).randomline1, QStringLiteral("Indented"));
}

TEST(BoardRecords, ReadsPastTheEndAndOfMissingFiles) {
    TempBoard b;
    // Nine records of at least eight bytes each (QuickValCfg's members cover bytes 0..7), so
    // record 10 lies at or past the end. Reading there gives a zero record with flag 0 rather than
    // an error.
    b.write("main/QUICKVAL.CFG", QByteArray(9 * 8, '\x05'));
    qint16 flag = 7;
    const QuickValCfg q = GetQuickValCfg(10, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(q.seclevel, 0);
    EXPECT_EQ(q.accflags, 0);

    // A missing file, unlike a read past the end of a file that exists, fails with -1, logs one
    // line and is not created.
    GetVoteCfg(1, flag);
    EXPECT_EQ(flag, -1);
    EXPECT_FALSE(b.exists("main/VOTE.CFG"));
    ASSERT_EQ(b.errorLogLines().size(), 1);
    EXPECT_TRUE(b.errorLogLines()[0].contains(QStringLiteral("modZELK GetVoteCfg - ")));
}

TEST(BoardRecords, UserVoteWritesTheUsersSlotOnly) {
    TempBoard b;
    // Seven two-byte slots. The call with 3 and 7 sets only bytes 8..9 to zero and leaves every
    // other byte as it was.
    b.write("dat/VOTE7.DAT", QByteArray("\x01\x01\x02\x02\x03\x03\x04\x04\x05\x05\x06\x06\x07\x07", 14));
    qint16 flag = 7;
    PutUserVote(3, 7, 0, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(b.read("dat/VOTE7.DAT"), QByteArray("\x01\x01\x02\x02\x03\x03\x04\x04\x00\x00\x06\x06\x07\x07", 14));

    // From a 4-byte file, the same slot is reached by padding with zero bytes (bytes 4..7), and
    // 0x0102 is stored little-endian as 02 01.
    b.write("dat/VOTE7.DAT", QByteArray("\x01\x01\x02\x02", 4));
    PutUserVote(3, 7, 0x0102, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(b.read("dat/VOTE7.DAT"), QByteArray("\x01\x01\x02\x02\x00\x00\x00\x00\x02\x01", 10));

    // A missing VOTE12.DAT is created holding only the two bytes 04 00.
    PutUserVote(1, 12, 4, flag);
    EXPECT_EQ(b.read("dat/VOTE12.DAT"), QByteArray("\x04\x00", 2));

    // A first argument of 0 fails with -1 and logs one line under PutUserVote.
    PutUserVote(0, 7, 1, flag);
    EXPECT_EQ(flag, -1);
    ASSERT_EQ(b.errorLogLines().size(), 1);
    EXPECT_TRUE(b.errorLogLines()[0].contains(QStringLiteral("modZELK PutUserVote - ")));
}
