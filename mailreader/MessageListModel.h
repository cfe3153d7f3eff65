#pragma once
// The rows of the main window's message list: the messages of one folder of
// one user, read straight from the base's header file, and their sorting.
//
// A row shows the state icon, the record number, the other party (sender on
// the Received tab, recipient on the Sent tab), the subject, the creation
// text and the text's size. The record number is how every command finds the
// message again.
#include <QAbstractTableModel>
#include <QFont>
#include <QString>
#include <vector>

#include "msgbase/MessageHeader.h"

namespace ferro {

// State of a row, tested in this order: deleted, unread with an attachment,
// read, unread.
enum class RowIcon { Delete, EmailAttach, Open, New };
// The image key of the state ("delete", "email_attach", "open", "new").
QString iconKey(RowIcon icon);

struct MessageRow {
    qint32 record = 0;
    QString name;      // FromHandle on the Received tab, ToHandle on the Sent tab
    QString subject;
    QString creation;
    qint32 size = 0;   // MsgLength
    RowIcon icon = RowIcon::New;
    bool unread = false;  // Offline = 0: columns 2 to 5 in bold
};

// The row of a header record image (582 bytes). `sent`: the Sent tab.
MessageRow rowFromImage(const char* image, qint32 record, bool sent);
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
    // columns 3 to 6 (not the boldness). Rows whose record cannot be read keep
    // what they showed. False with `error` after a read failure.
    bool refreshRows(const QString& base, int first, int last, QString& error);

    // Sorts by the 1-based column: 1, 3, 4 as text (letter case ignored), 2
    // and 6 as numbers, 5 by the record number. Order 0 ascending, 1
    // descending. Rows that compare equal keep their order.
    void sortByColumn(int column, int order);

    // The header picture of the sorted 1-based column: "up" while it sorts
    // ascending (order 0), "down" while descending; every other column
    // shows none.
    void setSortMark(int column, int order);

    const MessageRow& row(int r) const { return rows_[size_t(r)]; }
    qint32 recordAt(int r) const { return rows_[size_t(r)].record; }
    bool sentTab() const { return sent_; }

private:
    std::vector<MessageRow> rows_;
    bool sent_ = false;
    int markColumn_ = 0;
    int markOrder_ = 0;
    QFont bold_;
};

}  // namespace ferro
