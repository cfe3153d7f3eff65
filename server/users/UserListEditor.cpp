#include "server/users/UserListEditor.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/WholeFile.h"
#include "server/core/ServerGlobals.h"
#include "server/forms/ConfigDialog.h"
#include "server/users/UserEditDialog.h"
#include "server/users/UserJob.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/Record.h"
#include "shared/RecordFile.h"
#include "shared/ReadableFiles.h"
#include "shared/RecordsStatus.h"
#include "shared/ui/ListBoxes.h"
#include "shared/ui/Ui.h"

namespace {

const QString kForm = QStringLiteral("zelkusereditor");
constexpr int kUser = User::kLength;
constexpr int kIdx = UserIdx::kLength;
// Where the list's columns lie in a user record, from the record's table.
const int kOffLevel = rec::fieldOf(&User::securitylevel).offset;
const int kOffLaston = rec::fieldOf(&User::laston).offset;
constexpr qint64 kChunk = 1024;  // records read at a time

QString userDat() { return userFileDatLayout().dosPath(); }
QString userIdx() { return userFileIdxLayout().dosPath(); }

users::UserEditorOpener& opener() {
    static users::UserEditorOpener o;
    return o;
}

void openUserEditor(QWidget* owner, qint32 user) {
    if (opener()) return opener()(owner, user);
    zelkusereditoredit dialog(user, owner);
    dialog.exec();
}

QPushButton* button(QWidget* owner, const char* name, const QString& text, const QString& tip) {
    auto* b = new QPushButton(text, owner);
    b->setObjectName(QLatin1String(name));
    if (!tip.isEmpty()) b->setToolTip(tip);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

namespace users {

QByteArray newUserImage() {
    // A new slot: texts blank and numbers 0, but for these.
    User u = rec::freshRecord<User>();
    u.forwardnode = QStringLiteral("0");
    u.pagebreak = 24;
    u.laston = QStringLiteral("0");
    u.videomode = 1;  // ANSI
    u.boardSettings = {7, 0, 2, 5, 5, 1, 2};
    u.boardData872 = quint8('Z');
    u.boardData918 = 2;
    return rec::encodeRecord(u, rec::ZeroPadding::Blank);
}

void setUserEditorOpener(UserEditorOpener o) { opener() = std::move(o); }

void UserListModel::append(const char* records, qint64 count) {
    const qsizetype at = pending_.size();
    pending_.resize(at + qsizetype(count) * kSlot);
    char* out = pending_.data() + at;
    for (qint64 i = 0; i < count; ++i, out += kSlot) {
        const char* r = records + i * kUser;
        std::memcpy(out, r, 40);                   // handle
        std::memcpy(out + 40, r + kOffLevel, 2);   // security level
        std::memcpy(out + 42, r + kOffLaston, 6);  // last call "yymmdd"
    }
}

void UserListModel::publish() {
    beginResetModel();
    slots_ = std::move(pending_);
    pending_.clear();
    rows_ = int(slots_.size() / kSlot);
    width_ = int(QString::number(rows_).size());
    endResetModel();
}

int UserListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant UserListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_) return {};
    return line(index.row());
}

qint16 UserListModel::level(int row) const {
    return qFromLittleEndian<qint16>(slots_.constData() + qsizetype(row) * kSlot + 40);
}

QString UserListModel::line(int row) const {
    if (row < 0 || row >= rows_) return {};
    const char* s = slots_.constData() + qsizetype(row) * kSlot;
    const qint16 lvl = level(row);
    QString last;
    if (lvl == 0) {
        last = QStringLiteral("(AVAILABLE)");
    } else {
        const QString d = plat::fromCp1252(s + 42, 6);
        last = (d.mid(0, 2) + QLatin1Char('.') + d.mid(2, 2) + QLatin1Char('.') + d.mid(4, 2)).trimmed();
    }
    return StrPad(QString::number(row + 1), width_, QStringLiteral(" "), QStringLiteral("PAD_LEFT")) +
           QStringLiteral(": ") + StrPad(rec::trimStored(plat::fromCp1252(s, 40)), 23) + QStringLiteral(" - ") +
           StrPad(QString::number(lvl), 3, QStringLiteral(" "), QStringLiteral("PAD_LEFT")) + QStringLiteral("  ") +
           last;
}

}  // namespace users

// Whatever goes wrong inside a handler ends in the error log and the box,
// never past it; the list is read again so that it shows the file.
template <class F>
void zelkusereditor::trapped(const char* procedure, F&& step) {
    QString why;
    try {
        step();
        return;
    } catch (const std::exception& e) {
        why = QString::fromLocal8Bit(e.what());
    } catch (...) {
        why = QStringLiteral("Unexpected error");
    }
    changeFailed(QString::fromLatin1(procedure), why);
    LoadUsers();
}

zelkusereditor::zelkusereditor(QWidget* parent) : QDialog(parent) {
    setObjectName(kForm);
    setWindowTitle(QStringLiteral("ZELK - User Editor"));
    setModal(true);

    fraUsers = new QGroupBox(QStringLiteral("Users (0)"), this);
    fraUsers->setObjectName(QStringLiteral("fraUsers"));
    lstUsers = new QListView(fraUsers);
    lstUsers->setObjectName(QStringLiteral("lstUsers"));
    lstUsers->setSelectionMode(QAbstractItemView::SingleSelection);
    lstUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // All lines are alike: the view lays out the visible ones only.
    lstUsers->setUniformItemSizes(true);
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::TypeWriter);
    courier.setFixedPitch(true);
    lstUsers->setFont(courier);
    model_ = new users::UserListModel(this);
    lstUsers->setModel(model_);
    ui::currentFollowsSelection(lstUsers);
    auto* frameLayout = new QVBoxLayout(fraUsers);
    frameLayout->addWidget(lstUsers);

    cmdInsert = button(this, "cmdInsert", QStringLiteral("Insert"), QStringLiteral("Insert a new user account."));
    cmdEdit = button(this, "cmdEdit", QStringLiteral("Edit"), QStringLiteral("Edit the current user account."));
    cmdEdit->setDefault(true);
    cmdDelete = button(this, "cmdDelete", QStringLiteral("Delete"), QStringLiteral("Delete the current user account."));
    cmdCompress = button(this, "cmdCompress", QStringLiteral("Compress"), QString());
    cmdCancel = button(this, "cmdCancel", QStringLiteral("Close"), QStringLiteral("Close this window."));

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {cmdInsert, cmdEdit, cmdDelete, cmdCompress}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(cmdCancel);
    auto* top = new QHBoxLayout(this);
    top->addWidget(fraUsers, 1);
    top->addLayout(buttons);
    resize(560, 360);

    QWidget* order[] = {lstUsers, cmdInsert, cmdEdit, cmdDelete, cmdCompress, cmdCancel};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
    lstUsers->setFocus();

    connect(cmdInsert, &QPushButton::clicked, this, &zelkusereditor::cmdInsert_Click);
    ui::enableWhileSelected(lstUsers, {cmdEdit, cmdDelete});
    connect(cmdEdit, &QPushButton::clicked, this, &zelkusereditor::cmdEdit_Click);
    connect(lstUsers, &QListView::doubleClicked, this, &zelkusereditor::cmdEdit_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &zelkusereditor::cmdDelete_Click);
    connect(cmdCompress, &QPushButton::clicked, this, &zelkusereditor::cmdCompress_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &zelkusereditor::cmdCancel_Click);

    try {
        Form_Load();
    } catch (const std::exception& e) {
        loadFailed(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        loadFailed(QStringLiteral("Unexpected error"));
    }
}

int zelkusereditor::count() const { return model_->rowCount(); }

int zelkusereditor::currentRow() const { return ui::selectedRow(lstUsers); }

void zelkusereditor::select(int row) {
    if (row < 0 || row >= count()) return;
    const QModelIndex i = model_->index(row);
    lstUsers->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    lstUsers->scrollTo(i);
}

QString zelkusereditor::line(int row) const { return model_->line(row); }

void zelkusereditor::Form_Load() {
    Busy = true;
    // A deletion or insertion a kill or a failure cut short is finished
    // first, so the list shows it done.
    if (const users::JobOutcome left = users::finishPendingJob(); left.setAside)
        ui::error(this, QStringLiteral("ZELK32 - Error"), left.error);  // logged with the refusal
    else if (!left.ok)
        changeFailed(QStringLiteral("Form_Load"), left.error);
    // Made when it is missing only: one that is there but cannot be read is
    // reported by the load, never made anew over.
    QString ignored;
    if (boardFileState(userDat(), ignored) == BoardFile::Missing) CreateFile(userDat(), false);
    if (!LoadUsers()) return;
    if (count() > 0) select(0);
}

bool zelkusereditor::LoadUsers() {
    model_->discard();
    // The list counts in 16 bits: a longer file is refused from its size
    // alone, before anything is read.
    rec::RecordScan how;
    how.blockRecords = kChunk;
    how.most = 32767;
    const rec::ScanResult read = rec::scanBoardBlocks(
        userDat(), kUser,
        [this](char* records, qint64, qint64 m) {
            model_->append(records, m);
            return true;
        },
        how);
    QString why;
    switch (read.fault) {
    case rec::ScanFault::None: break;
    case rec::ScanFault::BadPath: why = plat::pathFault(QStringLiteral("Cannot read"), userDat()); break;
    case rec::ScanFault::TooMany:
        why = QStringLiteral("Overflow: %1 records in USERFILE.DAT").arg(read.total);
        break;
    case rec::ScanFault::CannotRead: why = plat::fileFault(QStringLiteral("Cannot read"), userFileDatLayout().dosPath(), read.reason); break;
    case rec::ScanFault::Missing:
    case rec::ScanFault::CannotOpen:
        why = plat::fileFault(QStringLiteral("Cannot read"), userFileDatLayout().dosPath(), read.reason);
        break;
    }
    if (!why.isEmpty()) {
        model_->discard();
        model_->publish();
        loadFailed(why);
        return false;
    }
    model_->publish();
    const int n = count();
    fraUsers->setTitle(QStringLiteral("Users (") + QString::number(n) + QLatin1Char(')'));
    cmdCompress->setEnabled(n > 0 && model_->level(n - 1) <= 0);
    cmdInsert->setEnabled(n < users::kMaxSlots);
    Busy = false;
    return true;
}

void zelkusereditor::loadFailed(const QString& why) {
    CloseRequested = true;
    forms::reportClosing(this, QStringLiteral("LoadUsers"), kForm, why);
    Busy = false;
    forms::closeWhenShown(this);
}

void zelkusereditor::changeFailed(const QString& procedure, const QString& why) {
    ErrorLog(procedure, ProgramVersion, kForm, why);
    ui::error(this, QStringLiteral("ZELK32 - Error"),
              QStringLiteral("An error occurred while changing the user files.\r\n") + why);
}

void zelkusereditor::jobReport(const users::JobOutcome& outcome) {
    if (outcome.ok) return;
    // The job has logged its reason already.
    ui::error(this, QStringLiteral("ZELK32 - Error"),
              QStringLiteral("An error occurred while changing the user files.\r\n") + outcome.error +
                  (outcome.refused ? QStringLiteral("\r\nNothing was changed.")
                                   : QStringLiteral("\r\nThe change will be finished when the user editor is opened again.")));
}

void zelkusereditor::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (CloseRequested) forms::closeWhenShown(this);
}

void zelkusereditor::closeEvent(QCloseEvent* e) {
    if (Busy) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void zelkusereditor::done(int r) {
    if (Busy) return;
    QDialog::done(r);
}

void zelkusereditor::cmdCancel_Click() { reject(); }

void zelkusereditor::cmdInsert_Click() {
    trapped("cmdInsert_Click", [this] {
        if (Busy || count() >= users::kMaxSlots) return;
        const rec::RecordCount users = userCount();
        if (users.unreadable()) {
            // A number is not taken from a file that cannot be counted.
            changeFailed(QStringLiteral("cmdInsert_Click"), users.error);
            return;
        }
        Busy = true;
        const qint32 user = qint32(users.orNone()) + 1;
        // Mail, votes and files of an earlier holder of the number go.
        const users::JobOutcome done = users::insertUser(user);
        if (!LoadUsers()) return;
        if (count() > 0) select(count() - 1);
        jobReport(done);
    });
}

void zelkusereditor::cmdEdit_Click() {
    trapped("cmdEdit_Click", [this] {
        if (Busy) return;
        const int k = currentRow();
        if (k < 0) return;
        Busy = true;
        RecordNumber = qint16(k + 1);
        openUserEditor(this, k + 1);
        if (!LoadUsers()) return;
        if (k < count()) select(k);
    });
}

void zelkusereditor::cmdDelete_Click() {
    trapped("cmdDelete_Click", [this] {
        if (Busy) return;
        const int k = currentRow();
        if (k < 0) return;  // no user chosen: nothing to delete
        const qint32 n = k + 1;
        qint16 flag = 0;
        User u = GetUser(n, flag);
        if (flag != 0) {
            // A record that could not be read is never written back.
            changeFailed(QStringLiteral("cmdDelete_Click"), QStringLiteral("User %1 could not be read").arg(n));
            return;
        }
        if (ui::message(this, QStringLiteral("ZELK - Delete User Confirmation"),
                        QStringLiteral("Are you sure you want to delete this user (") + u.handle.trimmed() +
                            QStringLiteral(")?"),
                        ui::Icon::Question, ui::Buttons::YesNo, ui::Answer::Yes) != ui::Answer::Yes)
            return;
        Busy = true;
        const users::JobOutcome done = users::deleteUser(n);
        if (!LoadUsers()) return;
        select(k);
        jobReport(done);
    });
}

void zelkusereditor::cmdCompress_Click() {
    trapped("cmdCompress_Click", [this] {
        if (Busy) return;
        const rec::RecordCount users = userCount();
        if (users.unreadable()) {
            changeFailed(QStringLiteral("cmdCompress_Click"), users.error);
            return;
        }
        if (users.orNone() < 1) return;
        Busy = true;
        QList<QByteArray> records;
        rec::RecordScan how;
        how.missing = plat::MissingFile::ReadsEmpty;
        const rec::ScanResult read = rec::readRecordImages(userDat(), kUser, records, how);
        if (!read.ok()) {
            changeFailed(QStringLiteral("cmdCompress_Click"), read.message(userDat()));
            LoadUsers();
            return;
        }
        const qint64 n = records.size();
        qint64 m = n;
        while (m >= 1 && qFromLittleEndian<qint16>(records[m - 1].constData() + kOffLevel) <= 0) --m;
        if (m < n) {
            QByteArray dat, idx;
            QString why;
            dat.reserve(qsizetype(m) * kUser);
            for (qint64 i = 0; i < m; ++i) dat += records[i];
            // Both files are replaced whole (a new file renamed over the old);
            // a failure leaves the old one. The index keeps an entry for each
            // user left, a zeroed one where it had none.
            QList<QByteArray> entries;
            const rec::ScanResult index = rec::readRecordImages(userIdx(), kIdx, entries, how);
            bool ok = index.ok();
            if (!ok) why = index.message(userIdx());
            if (ok) {
                idx.reserve(qsizetype(m) * kIdx);
                for (qint64 i = 0; i < m; ++i) idx += i < entries.size() ? entries[i] : QByteArray(kIdx, '\0');
                ok = plat::writeFileAtomic(plat::hostPath(userDat()), dat, why) &&
                     plat::writeFileAtomic(plat::hostPath(userIdx()), idx, why);
            }
            if (!ok) changeFailed(QStringLiteral("cmdCompress_Click"), why);
        }
        if (!LoadUsers()) return;
        if (count() > 0) select(0);
    });
}
