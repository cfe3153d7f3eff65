// The message list's rows and sorts against a plain reading of the rule:
// every header of the owner decoded on its own, and each sort a stable sort
// of the rows as they stand (texts compared case-folded, numbers as
// numbers), on texts that test letter case, characters beyond ASCII, every
// byte value, shared beginnings of every length and equal keys.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QtEndian>
#include <algorithm>
#include <vector>

#include "mailreader/MessageListModel.h"
#include "tests/mailreader/FerroFixture.h"

using namespace ferro;

namespace {

// A header to user 1 (or `owner`) with the stored bytes of its texts as given.
struct Stored {
    QByteArray name, subject;
    qint32 size = 0;
    qint32 owner = 1;
};

QByteArray image(const Stored& s) {
    QByteArray h = rec::encodeRecord(ferrofx::header(ferrofx::Mail().To(s.owner)));
    auto put = [&](int offset, int width, const QByteArray& text) {
        const QByteArray field = text.left(width).leftJustified(width, ' ');
        h.replace(offset, width, field);
    };
    put(mb::kOffFromHandle, 40, s.name);
    put(mb::kOffSubject, 64, s.subject);
    qToLittleEndian<qint32>(s.size, h.data() + mb::kOffMsgLength);
    return h;
}

void writeStored(const TempBoard& board, const QList<Stored>& rows) {
    QByteArray dat;
    for (const Stored& s : rows) dat += image(s);
    board.write(QStringLiteral("db/EMAIL.DAT"), dat);
    board.write(QStringLiteral("db/EMAIL.BIN"), QByteArray());
}

// The rows as the rule reads them: the owner's headers, last record first,
// each decoded whole.
QList<MessageRow> expectedRows(const TempBoard& board, qint32 owner) {
    QList<MessageRow> out;
    const QList<MessageHeader> headers = ferrofx::readHeaders(board, QStringLiteral("EMAIL"));
    for (qsizetype i = headers.size() - 1; i >= 0; --i) {
        const MessageHeader& h = headers[i];
        if (h.ToUserNo != owner) continue;
        MessageRow r;
        r.record = qint32(i + 1);
        r.name = h.FromHandle;
        r.subject = h.Subject;
        r.creation = h.Creation;
        r.size = h.MsgLength;
        out << r;
    }
    return out;
}

// A stable sort by the 1-based column, as the list's rule states it. The
// texts are folded once a sort, not at every comparison.
void referenceSort(QList<MessageRow>& rows, int column, int order) {
    struct Keyed {
        QString folded;
        MessageRow row;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(rows.size()));
    for (const MessageRow& r : rows)
        keyed.push_back({column == 3 ? r.name.toCaseFolded() : column == 4 ? r.subject.toCaseFolded() : QString(), r});
    auto less = [column](const Keyed& a, const Keyed& b) {
        switch (column) {
        case 2:
        case 5: return a.row.record < b.row.record;
        case 3:
        case 4: return a.folded < b.folded;
        case 6: return a.row.size < b.row.size;
        default: return false;
        }
    };
    if (order == 1)
        std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) { return less(b, a); });
    else
        std::stable_sort(keyed.begin(), keyed.end(), less);
    for (qsizetype i = 0; i < rows.size(); ++i) rows[i] = keyed[size_t(i)].row;
}

// Record numbers and texts of the model's lines match the reference's.
void expectSame(const MessageListModel& model, const QList<MessageRow>& want, const std::string& when) {
    ASSERT_EQ(model.rowCount(), want.size()) << when;
    for (int r = 0; r < model.rowCount(); ++r) {
        const MessageRow got = model.row(r);
        ASSERT_EQ(got.record, want[r].record) << when << ", line " << r;
        ASSERT_EQ(got.name, want[r].name) << when << ", line " << r;
        ASSERT_EQ(got.subject, want[r].subject) << when << ", line " << r;
        ASSERT_EQ(got.creation, want[r].creation) << when << ", line " << r;
        ASSERT_EQ(got.size, want[r].size) << when << ", line " << r;
    }
}

// Hand-picked texts: letter case, accents that fold, prefixes, chunk
// boundaries (16 and 32 characters), the longest texts, blanks around.
QList<Stored> pickedRows() {
    const QByteArray x15(15, 'x'), x31(31, 'x'), y63(63, 'y');
    const QList<QByteArray> texts = {"abc", "ABC", "Abc", "ab", "abd", "ab c", "", "  lead", "lead",
                                     "\xC4rger", "\xE4rger", "Zebra", "zebra", "\xE9lan", "\xC9lan", "eLan",
                                     "\xDF", "SS", "ss", "0", "9", "~", "\x80 euro", "\x8A\x9A", "\x9F\xFF",
                                     x15, x15 + "a", x15 + "A", x15 + "b", x31 + "B", x31 + "a", x31,
                                     y63 + "a", y63 + "B", y63 + "A", "a\x01z", "a\x7Fz", "a z", "a\xA0z"};
    const qint32 sizes[] = {7, -5, 0, 0, 7, 2147483647, -2147483647 - 1, 3};
    QList<Stored> rows;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        Stored s;
        s.subject = texts[i];
        s.name = texts[(i * 7 + 3) % texts.size()];
        s.size = sizes[i % 8];
        rows << s;
        if (i % 4 == 0) rows << Stored{"other", "other", 1, 2};  // another user's mail between
    }
    return rows;
}

// Every byte value as a one-character text, and random texts of them.
QList<Stored> byteRows(int randomCount) {
    QList<Stored> rows;
    for (int b = 1; b < 256; ++b) rows << Stored{QByteArray(1, char(b)), QByteArray(1, char(255 - b + 1)), b % 3};
    QRandomGenerator random(7);
    static const char* const words[] = {"meeting", "LUNCH", "\xC9t\xE9", "upload", "Board", "\xFC" "ber", "re:"};
    for (int i = 0; i < randomCount; ++i) {
        QByteArray subject;
        for (int w = int(random.bounded(5)); w >= 0; --w) subject += QByteArray(words[random.bounded(7)]) + ' ';
        subject += QByteArray::number(random.bounded(50));
        QByteArray name = "Caller " + QByteArray::number(random.bounded(300));
        if (random.bounded(2)) name = name.toUpper();
        rows << Stored{name, subject, qint32(random.bounded(100)) - 20, random.bounded(4) == 0 ? 2 : 1};
    }
    return rows;
}

TEST(MessageListSort, EveryColumnAndOrderSortsAsTheRuleOnTheRowsAsTheyStand) {
    const struct {
        const char* what;
        QList<Stored> rows;
    } bases[] = {{"picked texts", pickedRows()}, {"every byte and 20,000 random rows", byteRows(20000)}};
    // Each sort works on the order the one before left.
    const std::pair<int, int> clicks[] = {{6, 0}, {4, 0}, {3, 1}, {4, 1}, {2, 0}, {5, 1}, {6, 1},
                                          {3, 0}, {1, 0}, {4, 0}, {4, 1}, {3, 0}, {6, 0}, {2, 1}};
    for (const auto& base : bases) {
        SCOPED_TRACE(base.what);
        TempBoard board;
        writeStored(board, base.rows);
        MessageListModel model;
        QString error;
        ASSERT_TRUE(model.load(QStringLiteral("EMAIL"), 1, false, error)) << error.toStdString();
        QList<MessageRow> want = expectedRows(board, 1);
        expectSame(model, want, "after the load");
        for (const auto& [column, order] : clicks) {
            model.sortByColumn(column, order);
            referenceSort(want, column, order);
            expectSame(model, want, "column " + std::to_string(column) + " order " + std::to_string(order));
        }
    }
}

TEST(MessageListSort, RereadRowsShowAndSortByTheirNewTexts) {
    TempBoard board;
    QList<Stored> rows = byteRows(3000);
    writeStored(board, rows);
    MessageListModel model;
    QString error;
    ASSERT_TRUE(model.load(QStringLiteral("EMAIL"), 1, false, error));
    model.sortByColumn(4, 0);
    model.sortByColumn(3, 0);  // both text columns ranked before the change
    // Texts grown, shrunk and emptied behind the list's back.
    for (qsizetype i = 0; i < rows.size(); i += 3) {
        rows[i].subject = i % 2 ? QByteArray(60, char('A' + i % 26)) : QByteArray("s") + QByteArray::number(i);
        rows[i].name = i % 5 ? QByteArray() : QByteArray(39, char('z' - i % 26));
    }
    writeStored(board, rows);
    ASSERT_TRUE(model.refreshRows(QStringLiteral("EMAIL"), 0, model.rowCount() - 1, error)) << error.toStdString();
    QList<MessageRow> want;
    const QList<MessageRow> fresh = expectedRows(board, 1);
    for (int r = 0; r < model.rowCount(); ++r)
        want << *std::find_if(fresh.begin(), fresh.end(), [&](const MessageRow& m) { return m.record == model.refAt(r).record; });
    expectSame(model, want, "after the reread");
    for (const auto& [column, order] : {std::pair{4, 1}, std::pair{3, 0}, std::pair{4, 0}}) {
        model.sortByColumn(column, order);
        referenceSort(want, column, order);
        expectSame(model, want, "column " + std::to_string(column) + " order " + std::to_string(order));
    }
}

TEST(MessageListSort, ALoadReplacesEveryRowOfTheOneBefore) {
    TempBoard board;
    MessageListModel model;
    QString error;
    // A long folder, then a short one of another owner, then the long one.
    writeStored(board, byteRows(20000));
    ASSERT_TRUE(model.load(QStringLiteral("EMAIL"), 1, false, error));
    model.sortByColumn(4, 0);
    const QList<MessageRow> other = expectedRows(board, 2);
    ASSERT_TRUE(model.load(QStringLiteral("EMAIL"), 2, false, error));
    expectSame(model, other, "the second owner");
    model.sortByColumn(4, 0);
    QList<MessageRow> sorted = other;
    referenceSort(sorted, 4, 0);
    expectSame(model, sorted, "the second owner by subject");
    writeStored(board, pickedRows());
    ASSERT_TRUE(model.load(QStringLiteral("EMAIL"), 1, false, error));
    expectSame(model, expectedRows(board, 1), "a new base");
}

}  // namespace
