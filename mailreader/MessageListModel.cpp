#include "mailreader/MessageListModel.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QtEndian>
#include <algorithm>
#include <numeric>

#include "mailreader/FerroIcons.h"
#include "msgbase/BaseStore.h"
#include "platform/CodePage.h"

namespace ferro {

namespace {

// A stored text, blanks and zero bytes trimmed at both ends.
QString storedText(const char* p, int width) {
    int begin = 0, end = width;
    while (begin < end && (p[begin] == ' ' || p[begin] == '\0')) ++begin;
    while (end > begin && (p[end - 1] == ' ' || p[end - 1] == '\0')) --end;
    return plat::fromCp1252(p + begin, end - begin);
}

bool blankText(const char* p, int width) {
    for (int i = 0; i < width; ++i)
        if (p[i] != ' ' && p[i] != '\0') return false;
    return true;
}

qint32 i32At(const char* p, int off) { return qFromLittleEndian<qint32>(p + off); }

}  // namespace

QString iconKey(RowIcon icon) {
    switch (icon) {
    case RowIcon::Delete: return QStringLiteral("delete");
    case RowIcon::EmailAttach: return QStringLiteral("email_attach");
    case RowIcon::Open: return QStringLiteral("open");
    case RowIcon::New: return QStringLiteral("new");
    }
    return {};
}

RowIcon iconOf(qint16 deleted, qint32 offline, bool hasAttachment) {
    if (deleted > 0) return RowIcon::Delete;
    if (hasAttachment && offline == 0) return RowIcon::EmailAttach;
    if (offline > 0) return RowIcon::Open;
    return RowIcon::New;
}

MessageRow rowFromImage(const char* p, qint32 record, bool sent) {
    MessageRow r;
    r.record = record;
    r.name = storedText(p + (sent ? mb::kOffToHandle : mb::kOffFromHandle), 40);
    r.subject = storedText(p + mb::kOffSubject, 64);
    r.creation = storedText(p + mb::kOffCreation, 40);
    r.size = i32At(p, mb::kOffMsgLength);
    const qint32 offline = i32At(p, mb::kOffOffline);
    r.icon = iconOf(qFromLittleEndian<qint16>(p + mb::kOffDeleted), offline, !blankText(p + mb::kOffAttFileName, 12));
    r.unread = offline == 0;
    return r;
}

MessageListModel::MessageListModel(QObject* parent) : QAbstractTableModel(parent) {
    bold_ = QGuiApplication::font();
    bold_.setBold(true);
}

int MessageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int MessageListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const MessageRow& r = rows_[size_t(index.row())];
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (c) {
        case ColMsgNo: return QString::number(r.record);
        case ColName: return r.name;
        case ColSubject: return r.subject;
        case ColDate: return r.creation;
        case ColSize: return QString::number(r.size);
        default: return {};
        }
    case Qt::DecorationRole:
        if (c == ColIcon) return ferroIcon(iconKey(r.icon));
        return {};
    case IconKeyRole: return iconKey(r.icon);
    case Qt::FontRole:
        if (r.unread && c >= ColMsgNo && c <= ColDate) return bold_;
        return {};
    case Qt::TextAlignmentRole:
        if (c == ColMsgNo || c == ColSize) return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant MessageListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole)
        return int((section == ColMsgNo || section == ColSize ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (role == Qt::DecorationRole) {
        if (section != markColumn_ - 1) return {};
        return ferroIcon(markOrder_ == 0 ? QStringLiteral("up") : QStringLiteral("down"));
    }
    if (role != Qt::DisplayRole) return {};
    switch (section) {
    case ColMsgNo: return QStringLiteral("#");
    case ColName: return sent_ ? QStringLiteral("To") : QStringLiteral("From");
    case ColSubject: return QStringLiteral("Subject");
    case ColDate: return QStringLiteral("Date");
    case ColSize: return QStringLiteral("Size");
    default: return QString();
    }
}

bool MessageListModel::load(const QString& base, qint32 owner, bool sent, QString& error, void (*pause)()) {
    beginResetModel();
    rows_.clear();
    sent_ = sent;
    bool ok = true;
    const mb::BaseFiles files = mb::baseFiles(base);
    if (files.ok() && QFileInfo(files.dat).isFile()) {
        // Under the base's shared lock no packing replaces the file half-way
        // through the read; a base we cannot lock is still read.
        mb::BaseLock lock;
        QString ignored;
        lock.lock(base, plat::LockFile::Mode::Shared, ignored);
        QFile f(files.dat);
        if (!f.open(QIODevice::ReadOnly)) {
            error = f.errorString();
            ok = false;
        } else {
            const qint64 count = qMin<qint64>(f.size() / mb::kHeaderLength, 0x7fffffff);
            const int ownerOffset = sent ? mb::kOffFromUserNo : mb::kOffToUserNo;
            // Large blocks, and only the owner decoded for other users' mail.
            constexpr qint64 kBlockRecords = 4096;
            QByteArray buffer(int(kBlockRecords * mb::kHeaderLength), Qt::Uninitialized);
            qint64 done = 0;
            while (done < count) {
                const qint64 want = qMin(kBlockRecords, count - done) * mb::kHeaderLength;
                const qint64 got = f.read(buffer.data(), want);
                if (got < want) {
                    error = f.error() != QFileDevice::NoError ? f.errorString() : QStringLiteral("Input past end of file");
                    ok = false;
                    break;
                }
                const char* p = buffer.constData();
                for (qint64 at = 0; at < got; at += mb::kHeaderLength, ++done) {
                    if (i32At(p + at, ownerOffset) != owner) continue;
                    rows_.push_back(rowFromImage(p + at, qint32(done + 1), sent));
                }
                if (pause && done < count) pause();
            }
            if (ok) {
                std::reverse(rows_.begin(), rows_.end());  // last record first
            } else {
                rows_.clear();
            }
        }
    }
    endResetModel();
    return ok;
}

bool MessageListModel::refreshRows(const QString& base, int first, int last, QString& error) {
    if (rows_.empty()) return true;
    first = qMax(first, 0);
    last = qMin(last, int(rows_.size()) - 1);
    if (first > last) return true;
    const mb::BaseFiles files = mb::baseFiles(base);
    if (!files.ok() || !QFileInfo(files.dat).isFile()) return true;
    mb::BaseLock lock;
    QString ignored;
    lock.lock(base, plat::LockFile::Mode::Shared, ignored);
    QFile f(files.dat);
    if (!f.open(QIODevice::ReadOnly)) {
        error = f.errorString();
        return false;
    }
    const qint64 count = f.size() / mb::kHeaderLength;
    QByteArray image(mb::kHeaderLength, Qt::Uninitialized);
    bool ok = true;
    for (int r = first; r <= last; ++r) {
        MessageRow& row = rows_[size_t(r)];
        if (row.record < 1 || row.record > count) continue;  // gone: keep what it showed
        if (!f.seek(qint64(row.record - 1) * mb::kHeaderLength) ||
            f.read(image.data(), mb::kHeaderLength) != mb::kHeaderLength) {
            error = f.errorString();
            ok = false;
            break;
        }
        const MessageRow fresh = rowFromImage(image.constData(), row.record, sent_);
        row.name = fresh.name;
        row.subject = fresh.subject;
        row.creation = fresh.creation;
        row.size = fresh.size;
        row.icon = fresh.icon;
    }
    emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
    return ok;
}

void MessageListModel::setSortMark(int column, int order) {
    markColumn_ = column;
    markOrder_ = order;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

void MessageListModel::sortByColumn(int column, int order) {
    if (rows_.size() < 2 || (order != 0 && order != 1)) return;
    const bool descending = order == 1;
    std::vector<int> perm(rows_.size());
    std::iota(perm.begin(), perm.end(), 0);
    auto sortBy = [&](auto less) {
        if (descending)
            std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) { return less(b, a); });
        else
            std::stable_sort(perm.begin(), perm.end(), less);
    };
    const int c = column - 1;
    switch (c) {
    case ColMsgNo:
    case ColDate:
        sortBy([&](int a, int b) { return rows_[size_t(a)].record < rows_[size_t(b)].record; });
        break;
    case ColSize: sortBy([&](int a, int b) { return rows_[size_t(a)].size < rows_[size_t(b)].size; }); break;
    case ColName:
    case ColSubject: {
        // Folded once per row rather than at every comparison.
        std::vector<QString> keys(rows_.size());
        for (size_t i = 0; i < rows_.size(); ++i)
            keys[i] = (c == ColName ? rows_[i].name : rows_[i].subject).toCaseFolded();
        sortBy([&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
        break;
    }
    default: return;  // the icon column sorts by its empty text: nothing moves
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> newRowOf(rows_.size());
    for (size_t i = 0; i < perm.size(); ++i) newRowOf[size_t(perm[i])] = int(i);
    std::vector<MessageRow> sorted;
    sorted.reserve(rows_.size());
    for (int old : perm) sorted.push_back(std::move(rows_[size_t(old)]));
    rows_ = std::move(sorted);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before) after << index(newRowOf[size_t(i.row())], i.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace ferro
