#include "mailreader/MessageListModel.h"

#include <QGuiApplication>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "mailreader/FerroIcons.h"
#include "msgbase/BaseStore.h"
#include "msgbase/HeaderScan.h"
#include "platform/CodePage.h"
#include "shared/Record.h"

namespace ferro {

namespace {

qint32 i32At(const char* p, int off) { return qFromLittleEndian<qint32>(p + off); }

// Sorts `keyed` (a key in the high half of each value, its line in the low
// half, lines in order) by key alone, lines of equal keys keeping their
// order: a radix sort, eight bits a pass, passes over a digit that is the
// same everywhere left out.
void stableSortByKey(plat::LargeVector<quint64>& keyed, plat::LargeVector<quint64>& spare) {
    const size_t n = keyed.size();
    std::array<std::array<size_t, 256>, 4> count{};
    for (const quint64 x : keyed)
        for (size_t d = 0; d < 4; ++d) ++count[d][size_t(x >> (32 + 8 * d)) & 0xff];
    spare.resize(n);
    for (size_t d = 0; d < 4; ++d) {
        std::array<size_t, 256>& c = count[d];
        if (std::find(c.begin(), c.end(), n) != c.end()) continue;
        size_t at = 0;
        for (size_t& b : c) at += std::exchange(b, at);
        for (const quint64 x : keyed) spare[c[size_t(x >> (32 + 8 * d)) & 0xff]++] = x;
        keyed.swap(spare);
    }
}

// Text columns sort by their texts case-folded, compared character by
// character. Every Windows-1252 byte decodes to one character that folds to
// one character, so each byte has a place in that order: its fold rank, 1
// upwards, bytes that fold alike sharing one. 0 stands past a text's end,
// before every character, as a shorter text sorts before a longer one that
// begins with it.
struct FoldRanks {
    std::array<quint8, 256> of{};
    FoldRanks() {
        std::array<char16_t, 256> folded{};
        for (int b = 0; b < 256; ++b) {
            const char c = char(b);
            const QString f = plat::fromCp1252(&c, 1).toCaseFolded();
            folded[size_t(b)] = f.isEmpty() ? u'\0' : f.front().unicode();
        }
        std::array<char16_t, 256> order = folded;
        std::sort(order.begin(), order.end());
        const auto last = std::unique(order.begin(), order.end());
        for (int b = 0; b < 256; ++b)
            of[size_t(b)] = quint8(1 + (std::lower_bound(order.begin(), last, folded[size_t(b)]) - order.begin()));
    }
};

const FoldRanks& foldRanks() {
    static const FoldRanks ranks;
    return ranks;
}

// Sixteen fold ranks of a text from its character `depth` on, 0 past its
// end, packed first character highest.
template <class Entry>
void takeChunk(Entry& e, int depth, const quint8* fold) {
    const uchar* p = reinterpret_cast<const uchar*>(e.text);
    quint64 high = 0, low = 0;
    for (int i = depth; i < depth + 8; ++i) high = high << 8 | (i < e.length ? fold[p[i]] : 0u);
    for (int i = depth + 8; i < depth + 16; ++i) low = low << 8 | (i < e.length ? fold[p[i]] : 0u);
    e.high = high;
    e.low = low;
}

// Gives the rows of [b, e), whose texts agree in their first `depth`
// characters, their ranks from `next` on: sorted by the next sixteen
// characters, each run that still agrees and goes on past them ranked again
// by the sixteen after.
template <class Entry>
void rankRuns(Entry* b, Entry* e, int depth, const quint8* fold, quint32& next, quint32* rank) {
    constexpr ptrdiff_t kAhead = 8;
    for (Entry* x = b; x != e; ++x) {
        if (e - x > kAhead) __builtin_prefetch(x[kAhead].text + depth);
        takeChunk(*x, depth, fold);
    }
    std::sort(b, e, [](const Entry& l, const Entry& r) { return l.high != r.high ? l.high < r.high : l.low < r.low; });
    for (Entry* run = b; run != e;) {
        Entry* end = run + 1;
        while (end != e && end->high == run->high && end->low == run->low) ++end;
        if (end - run > 1 && (run->low & 0xff) != 0) {
            rankRuns(run, end, depth + 16, fold, next, rank);
        } else {
            // One row, or texts that end within these sixteen: all alike.
            for (Entry* x = run; x != end; ++x) rank[x->row] = next;
            ++next;
        }
        run = end;
    }
}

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

// ---- the text store -------------------------------------------------------------

void MessageListModel::TextStore::put(quint64 pos, std::initializer_list<QByteArrayView> texts) {
    char* p = blocks_[size_t(pos >> kShift)].get() + (pos & kMask);
    for (QByteArrayView t : texts) {
        std::memcpy(p, t.data(), size_t(t.size()));
        p += t.size();
    }
}

quint64 MessageListModel::TextStore::addRow(QByteArrayView name, QByteArrayView subject, QByteArrayView creation) {
    constexpr quint64 kBlock = kMask + 1;
    constexpr size_t kName = 40, kSubject = 64, kCreation = 40;
    quint64 at = used_;
    if ((at & kMask) + kName + kSubject + kCreation > kBlock) at = ((at >> kShift) + 1) << kShift;
    const size_t block = size_t(at >> kShift);
    while (blocks_.size() <= block) blocks_.emplace_back(plat::LargePageAllocator<char>().allocate(size_t(kBlock)));
    char* p = blocks_[block].get() + (at & kMask);
    std::memcpy(p, name.data(), kName);
    p += name.size();
    std::memcpy(p, subject.data(), kSubject);
    p += subject.size();
    std::memcpy(p, creation.data(), kCreation);
    used_ = at + quint64(name.size() + subject.size() + creation.size());
    return at;
}

// ---- rows -----------------------------------------------------------------------

void MessageListModel::fillRow(StoredRow& r, const char* p, qint32 record, bool fresh) {
    const QByteArrayView name = rec::trimStoredBytes(p + (sent_ ? mb::kOffToHandle : mb::kOffFromHandle), 40);
    const QByteArrayView subject = rec::trimStoredBytes(p + mb::kOffSubject, 64);
    const QByteArrayView creation = rec::trimStoredBytes(p + mb::kOffCreation, 40);
    r.record = record;
    r.size = i32At(p, mb::kOffMsgLength);
    r.key = MessageKey::ofImage(p);
    if (fresh || name.size() + subject.size() + creation.size() > r.nameLength + r.subjectLength + r.creationLength)
        r.text = texts_.addRow(name, subject, creation);
    else
        texts_.put(r.text, {name, subject, creation});  // where they were: a reread row needs no more room
    r.nameLength = quint8(name.size());
    r.subjectLength = quint8(subject.size());
    r.creationLength = quint8(creation.size());
    const qint32 offline = i32At(p, mb::kOffOffline);
    r.icon = iconOf(qFromLittleEndian<qint16>(p + mb::kOffDeleted), offline, !rec::trimStoredBytes(p + mb::kOffAttFileName, 12).isEmpty());
    r.unread = offline == 0;
}

QString MessageListModel::nameOf(const StoredRow& r) const { return plat::fromCp1252(texts_.at(r.text), r.nameLength); }

QString MessageListModel::subjectOf(const StoredRow& r) const {
    return plat::fromCp1252(texts_.at(r.text) + r.nameLength, r.subjectLength);
}

QString MessageListModel::creationOf(const StoredRow& r) const {
    return plat::fromCp1252(texts_.at(r.text) + r.nameLength + r.subjectLength, r.creationLength);
}

MessageRow MessageListModel::row(int r) const {
    const StoredRow& s = stored(r);
    MessageRow out;
    out.record = s.record;
    out.name = nameOf(s);
    out.subject = subjectOf(s);
    out.creation = creationOf(s);
    out.size = s.size;
    out.icon = s.icon;
    out.unread = s.unread;
    return out;
}

MessageListModel::MessageListModel(QObject* parent) : QAbstractTableModel(parent) {
    bold_ = QGuiApplication::font();
    bold_.setBold(true);
}

int MessageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(order_.size());
}

int MessageListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(order_.size())) return {};
    const StoredRow& r = stored(index.row());
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (c) {
        case ColMsgNo: return QString::number(r.record);
        case ColName: return nameOf(r);
        case ColSubject: return subjectOf(r);
        case ColDate: return creationOf(r);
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
    order_.clear();
    texts_.clear();
    invalidateRanks();
    sent_ = sent;
    bool ok = true;
    // No packing replaces the file half-way through the read; a base without
    // a header file has nothing to list.
    mb::BaseReading reading;
    if (!reading.open(base, mb::BaseReading::File::Headers, error)) {
        ok = reading.missing();
    } else {
        const int fd = reading.fd();
        const qint64 count = qMin<qint64>(mb::headerCount(fd), 0x7fffffff);
        const int ownerOffset = sent ? mb::kOffFromUserNo : mb::kOffToUserNo;
        // Room for a row of every record at once: untouched room costs
        // no memory, and the rows never move while the list grows.
        // Blocks of about a megabyte stay in the processor's cache while
        // their records are looked at; of other users' mail only the
        // owner is read.
        rows_.reserve(size_t(count));
        mb::HeaderScan how;
        how.count = count;
        how.blockRecords = (1 << 20) / mb::kHeaderLength;
        readBuffer_.resize(size_t(how.blockRecords * mb::kHeaderLength));
        how.room = readBuffer_.data();
        if (pause) how.between = pause;
        ok = mb::scanHeaders(fd, [&](char* h, qint64 index) {
            if (i32At(h, ownerOffset) == owner) fillRow(rows_.emplace_back(), h, qint32(index + 1), true);
            return true;
        }, error, how);
        if (ok) {
            order_.resize(rows_.size());  // last record first
            for (size_t i = 0; i < order_.size(); ++i) order_[i] = qint32(order_.size() - 1 - i);
        } else {
            rows_.clear();
            texts_.clear();
        }
    }
    endResetModel();
    return ok;
}

bool MessageListModel::refreshRows(const QString& base, int first, int last, QString& error, bool* moved) {
    if (order_.empty()) return true;
    first = qMax(first, 0);
    last = qMin(last, int(order_.size()) - 1);
    if (first > last) return true;
    mb::BaseReading reading;
    if (!reading.open(base, mb::BaseReading::File::Headers, error)) return reading.missing();
    bool ok = true;
    QByteArray image;
    for (int r = first; ok && r <= last; ++r) {
        StoredRow& row = rows_[size_t(order_[size_t(r)])];
        switch (ReadHeldRecord(reading.fd(), {row.record, row.key}, image, error)) {
        case Holding::Holds: {
            const bool unread = row.unread;  // the boldness stays
            fillRow(row, image.constData(), row.record, false);
            row.unread = unread;
            break;
        }
        case Holding::Moved:  // gone, or another message's place now: keeps what it showed
            if (moved) *moved = true;
            break;
        case Holding::Failed: ok = false; break;
        }
    }
    invalidateRanks();
    emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
    return ok;
}

void MessageListModel::setSortMark(int column, int order) {
    markColumn_ = column;
    markOrder_ = order;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

void MessageListModel::invalidateRanks() {
    nameRanks_.valid = false;
    subjectRanks_.valid = false;
}

const plat::LargeVector<quint32>& MessageListModel::ranksOf(int column) {
    TextRanks& t = column == ColName ? nameRanks_ : subjectRanks_;
    if (t.valid) return t.rank;
    const size_t n = rows_.size();
    plat::LargeVector<RankEntry>& entries = room_.entries;
    entries.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const StoredRow& r = rows_[i];
        RankEntry& e = entries[i];
        e.text = texts_.at(r.text) + (column == ColName ? 0 : r.nameLength);
        e.length = column == ColName ? r.nameLength : r.subjectLength;
        e.row = qint32(i);
    }
    t.rank.resize(n);
    quint32 next = 0;
    rankRuns(entries.data(), entries.data() + n, 0, foldRanks().of.data(), next, t.rank.data());
    t.valid = true;
    return t.rank;
}

void MessageListModel::sortByColumn(int column, int order) {
    if (order_.size() < 2 || (order != 0 && order != 1)) return;
    const bool descending = order == 1;
    // Each line's key beside its line: sorted by key alone, lines with equal
    // keys keep the order they had.
    const size_t n = order_.size();
    plat::LargeVector<quint64>& keyed = room_.keyed;
    keyed.resize(n);
    auto keyBy = [&](auto key) {
        for (size_t i = 0; i < n; ++i) {
            const quint32 k = key(size_t(order_[i]));
            keyed[i] = quint64(descending ? ~k : k) << 32 | i;
        }
    };
    // A signed number as an unsigned key of the same order.
    auto number = [](qint32 v) { return quint32(v) ^ 0x80000000u; };
    const int c = column - 1;
    switch (c) {
    case ColMsgNo:
    case ColDate: keyBy([&](size_t s) { return number(rows_[s].record); }); break;
    case ColSize: keyBy([&](size_t s) { return number(rows_[s].size); }); break;
    case ColName:
    case ColSubject: {
        const plat::LargeVector<quint32>& rank = ranksOf(c);
        keyBy([&](size_t s) { return rank[s]; });
        break;
    }
    default: return;  // the icon column sorts by its empty text: nothing moves
    }
    stableSortByKey(keyed, room_.spare);
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    plat::LargeVector<qint32>& sorted = room_.order;
    sorted.resize(n);
    for (size_t i = 0; i < n; ++i) sorted[i] = order_[size_t(keyed[i] & 0xffffffffu)];
    order_.swap(sorted);
    if (!before.isEmpty()) {
        plat::LargeVector<int>& newRowOf = room_.newRowOf;
        newRowOf.resize(n);
        for (size_t i = 0; i < n; ++i) newRowOf[size_t(keyed[i] & 0xffffffffu)] = int(i);
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& i : before) after << index(newRowOf[size_t(i.row())], i.column());
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace ferro
