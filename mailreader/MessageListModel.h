#pragma once
// The rows of the main window's message list: the messages of one folder of
// one user, read straight from the base's header file, and their sorting.
//
// A row shows the state icon, the record number, the other party (sender on
// the Received tab, recipient on the Sent tab), the subject, the creation
// text and the text's size. Commands know a row's message by its identity
// (refAt), not by the record number it shows.
#include <QAbstractTableModel>
#include <QFont>
#include <QByteArrayView>
#include <QString>
#include <initializer_list>
#include <memory>
#include <vector>

#include "msgbase/MessageBase.h"
#include "msgbase/MessageHeader.h"
#include "platform/LargePages.h"

namespace ferro {

// State of a row, tested in this order: deleted, unread with an attachment,
// read, unread.
enum class RowIcon : quint8 { Delete, EmailAttach, Open, New };
// The image key of the state ("delete", "email_attach", "open", "new").
QString iconKey(RowIcon icon);

// What a row shows, its texts decoded.
struct MessageRow {
    qint32 record = 0;
    QString name;      // FromHandle on the Received tab, ToHandle on the Sent tab
    QString subject;
    QString creation;
    qint32 size = 0;   // MsgLength
    RowIcon icon = RowIcon::New;
    bool unread = false;  // Offline = 0: columns 2 to 5 in bold
};

// The icon of a header.
RowIcon iconOf(qint16 deleted, qint32 offline, bool hasAttachment);

class MessageListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Columns, 0-based here; the list's own numbering counts from 1.
    enum Column { ColIcon, ColMsgNo, ColName, ColSubject, ColDate, ColSize, ColumnCount };
    // Data role that gives a row's state image key.
    static constexpr int IconKeyRole = Qt::UserRole + 1;

    explicit MessageListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Reads the folder's messages of `owner` from the base's header file:
    // ToUserNo is the owner on the Received tab, FromUserNo on the Sent tab.
    // Rows come newest record first. A missing header file gives no rows.
    // False with `error` when the file could not be read; the list is then
    // empty. `pause` runs between blocks of the file.
    bool load(const QString& base, qint32 owner, bool sent, QString& error, void (*pause)() = nullptr);

    // Rereads the headers of the rows [first, last] from the base: icon and
    // columns 3 to 6 (not the boldness). Rows whose record cannot be read, or
    // holds another message now (the base was packed since the list was
    // read: `moved` is then set), keep what they showed. False with `error`
    // after a read failure.
    bool refreshRows(const QString& base, int first, int last, QString& error, bool* moved = nullptr);

    // Sorts by the 1-based column: 1, 3, 4 as text (letter case ignored), 2
    // and 6 as numbers, 5 by the record number. Order 0 ascending, 1
    // descending. Rows that compare equal keep their order.
    void sortByColumn(int column, int order);

    // The header picture of the sorted 1-based column: "up" while it sorts
    // ascending (order 0), "down" while descending; every other column
    // shows none.
    void setSortMark(int column, int order);

    MessageRow row(int r) const;
    // The row's message as the list read it: its identity, by which every
    // command finds it again (ferro::findMessage).
    MessageRef refAt(int r) const { return {stored(r).record, stored(r).key}; }

private:
    // A listed header: its numbers, and where its three texts lie in the
    // text store. The texts are the stored bytes, trimmed, decoded only
    // when shown, so that a rebuild of a large folder costs little more
    // than reading the file.
    struct StoredRow {
        qint32 record;
        qint32 size;
        MessageKey key;
        quint64 text;  // name, subject and creation, one after the other
        quint8 nameLength;
        quint8 subjectLength;
        quint8 creationLength;
        RowIcon icon;
        bool unread;
    };
    // The rows' texts, in blocks that each hold whole rows: the store grows
    // without moving what it holds, and keeps its blocks from one load to
    // the next.
    class TextStore {
    public:
        void clear() { used_ = 0; }
        // Stores a row's name, subject and creation texts one after the
        // other; where they begin. Each text lies in a header image with at
        // least its field's width readable from where it begins: the copies
        // take whole fields, the next text overwriting the rest, as copies
        // of a fixed size are the quick ones.
        quint64 addRow(QByteArrayView name, QByteArrayView subject, QByteArrayView creation);
        // Writes texts over earlier ones at `pos` that were no shorter.
        void put(quint64 pos, std::initializer_list<QByteArrayView> texts);
        const char* at(quint64 pos) const { return blocks_[size_t(pos >> kShift)].get() + (pos & kMask); }

    private:
        static constexpr int kShift = 21;
        static constexpr quint64 kMask = (quint64(1) << kShift) - 1;
        struct Free {
            void operator()(char* p) const { plat::LargePageAllocator<char>().deallocate(p, kMask + 1); }
        };
        std::vector<std::unique_ptr<char[], Free>> blocks_;
        quint64 used_ = 0;
    };
    // The sort rank of every stored row by one text column: equal texts
    // (letter case ignored) share a rank. Built at the first sort by that
    // column after the rows last changed.
    struct TextRanks {
        bool valid = false;
        plat::LargeVector<quint32> rank;
    };
    // One row while a text column is ranked: sixteen characters of its text
    // as fold ranks, first character highest, and where its text lies.
    struct RankEntry {
        quint64 high;
        quint64 low;
        const char* text;
        qint32 length;
        qint32 row;
    };
    // Working room of the sorts, kept from one sort to the next so that a
    // sort of a large list asks for no fresh memory.
    struct SortRoom {
        plat::LargeVector<quint64> keyed;  // a line's key in the high half, its line in the low
        plat::LargeVector<quint64> spare;
        plat::LargeVector<qint32> order;
        plat::LargeVector<int> newRowOf;
        plat::LargeVector<RankEntry> entries;
    };

    const StoredRow& stored(int r) const { return rows_[size_t(order_[size_t(r)])]; }
    // Fills a row from a header record image (582 bytes); `fresh`: a new
    // row, else a reread one whose texts may go where its earlier ones lie.
    void fillRow(StoredRow& row, const char* image, qint32 record, bool fresh);
    QString nameOf(const StoredRow& r) const;
    QString subjectOf(const StoredRow& r) const;
    QString creationOf(const StoredRow& r) const;
    void invalidateRanks();
    const plat::LargeVector<quint32>& ranksOf(int column);

    plat::LargeVector<StoredRow> rows_;  // in record order; kept allocated from one load to the next
    plat::LargeVector<qint32> order_;    // the stored row shown on each line
    TextStore texts_;
    plat::LargeVector<char> readBuffer_;
    TextRanks nameRanks_, subjectRanks_;
    SortRoom room_;
    bool sent_ = false;
    int markColumn_ = 0;
    int markOrder_ = 0;
    QFont bold_;
};

}  // namespace ferro
