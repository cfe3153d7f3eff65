#include "server/forms/NumberedFiles.h"

#include <QFile>
#include <QFileInfo>
#include <utility>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/PathState.h"
#include "shared/ErrorLog.h"
#include "shared/ReadableFiles.h"

namespace forms {

namespace {

// A series of renames that can be taken back.
// Judging only (`judging`), it renames nothing: it asks whether each rename
// would be allowed, so that a series is refused before its first rename.
class Renames {
public:
    explicit Renames(bool judging = false) : judging_(judging) {}
    bool judging() const { return judging_; }
    // Renames `from` to `to`; never replaces what is at `to`, never moves a
    // file we may not change.
    bool move(const QString& fromDos, const QString& toDos, QString& error) {
        QString from, to;
        if (!plat::hostOf(fromDos, from, error) || !plat::hostOf(toDos, to, error)) return false;
        return moveHost(from, to, fromDos, toDos, error);
    }
    // The same between host paths (a holding name has no board path),
    // `fromShown` and `toShown` naming them in errors.
    bool moveHost(const QString& from, const QString& to, const QString& fromDos, const QString& toDos,
                  QString& error) {
        if (!plat::mayReplace(from, error)) return false;
        if (judging_) return plat::mayReplace(to, error);
        // Whatever is there, readable or not, keeps its name.
        if (!plat::pathState(to).missing()) {
            error = QStringLiteral("Cannot rename %1 to %2: the name is taken").arg(fromDos, toDos);
            return false;
        }
        QString why;
        if (!plat::renameFile(from, to, why)) {
            error = QStringLiteral("Cannot rename %1 to %2: %3").arg(fromDos, toDos, why);
            return false;
        }
        done_.push_back({from, to, fromDos, toDos});
        return true;
    }
    // Every rename taken back, the last first. What cannot be taken back is
    // named in `error`.
    void undo(QString& error) {
        for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
            QString why;
            if (!plat::renameFile(it->to, it->from, why))
                error += QStringLiteral("; %1 could not be put back and is kept as %2").arg(it->fromDos, it->toDos);
        }
        done_.clear();
    }

private:
    struct Step {
        QString from, to, fromDos, toDos;
    };
    bool judging_ = false;
    std::vector<Step> done_;
};

}  // namespace

QString NumberedFiles::dosPath(int n) const {
    return dataFile(set_.dir, set_.stem + QString::number(n) + set_.extension);
}

QString NumberedFiles::holdPath(int n) const {
    const QString host = plat::hostPath(dosPath(n));
    return host.isEmpty() ? QString() : plat::temporaryPath(host, QStringLiteral("HOLD"));
}

QString NumberedFiles::hostPath(int n) const { return plat::hostPath(dosPath(n)); }

bool NumberedFiles::owns(const QString& name) const {
    const QString base = QFileInfo(plat::hostPath(dosPath(1))).fileName();
    // The host's spelling of "<stem>1<ext>" tells how the others are spelt.
    const qsizetype digit = base.size() - set_.extension.size() - 1;
    if (digit < 1 || name.size() <= base.size() - 1) return false;
    const QString head = base.left(digit), tail = base.mid(digit + 1);
    if (!name.startsWith(head, Qt::CaseInsensitive) || !name.endsWith(tail, Qt::CaseInsensitive)) return false;
    const QString number = name.mid(head.size(), name.size() - head.size() - tail.size());
    bool ok = false;
    const int n = number.toInt(&ok);
    return ok && n >= 1 && number == QString::number(n);
}

QString NumberedFiles::folder() const { return QFileInfo(plat::hostPath(dosPath(1))).absolutePath(); }

bool NumberedFiles::present(int n, bool& there, QString& error) const {
    const BoardFile state = boardFileState(dosPath(n), error);
    there = state == BoardFile::Present;
    return state != BoardFile::Unreadable;
}

namespace {

// Whether the holding name of a file is free. A step's own holding files go
// with the step (or with its job's record); one there before the step began
// is none of ours, whatever its name: it stays, and the step does not begin.
bool holdFree(const QString& host, QString& error) {
    if (host.isEmpty()) {
        error = QStringLiteral("No file name");
        return false;
    }
    const QString holdDos = QFileInfo(host).fileName();
    const plat::PathState state = plat::pathState(host);
    if (state.missing()) return true;
    error = state.unusable() ? plat::unreadableText(state.reason, holdDos)
                             : plat::fileFault(QStringLiteral("Cannot move a file aside as"), holdDos,
                                               QStringLiteral("a file of that name is there already"));
    return false;
}

// Removes a holding file this step made, once its file is gone for good.
bool clearHold(const QString& host, QString& error) {
    QString why;
    if (plat::removeTemporary(host, why)) return true;
    error = plat::fileFault(QStringLiteral("Cannot delete"), host, why);
    return false;
}

}  // namespace

bool NumberedFiles::discard(int n, QString& error, bool judging) const {
    bool there = false;
    if (!present(n, there, error)) return false;
    if (!there) return true;
    QString host;
    if (!plat::hostOf(dosPath(n), host, error)) return false;
    return judging ? plat::mayReplace(host, error) : plat::removeFile(host, error);
}

bool NumberedFiles::renumber(const QList<int>& newNumber, QString& error, bool judging) const {
    Renames r(judging);
    QList<int> held;
    auto fail = [&] {
        r.undo(error);
        return false;
    };
    // The files that go are moved aside first, so that their numbers are free.
    for (qsizetype i = 0; i < newNumber.size(); ++i) {
        const int old = int(i + 1);
        if (newNumber[i] != 0) continue;
        bool there = false;
        if (!present(old, there, error)) return fail();
        if (!there) continue;
        if (!holdFree(holdPath(old), error) ||
            !r.moveHost(hostPath(old), holdPath(old), dosPath(old), QFileInfo(holdPath(old)).fileName(), error))
            return fail();
        held << old;
    }
    // A pack only closes up: each file moves to a lower number, which its
    // owner has left (moved lower itself, or aside) by the time it is reached.
    for (qsizetype i = 0; i < newNumber.size(); ++i) {
        const int old = int(i + 1);
        const int now = newNumber[i];
        if (now == 0 || now == old) continue;
        bool there = false;
        if (!present(old, there, error)) return fail();
        if (!there) continue;
        if (!r.move(dosPath(old), dosPath(now), error)) return fail();
    }
    if (judging) return true;
    for (int old : held) {
        QString why;
        if (!clearHold(holdPath(old), why))
            ErrorLog(QStringLiteral("PackRecords"), ProgramVersion, set_.module, why);
    }
    return true;
}

bool NumberedFiles::swap(int a, int b, QString& error, bool judging) const {
    if (a == b) return true;
    Renames r(judging);
    auto fail = [&] {
        r.undo(error);
        return false;
    };
    bool hasA = false, hasB = false;
    if (!present(a, hasA, error) || !present(b, hasB, error)) return false;
    const QString holdA = holdPath(a), holdShown = QFileInfo(holdA).fileName();
    if (hasA && (!holdFree(holdA, error) || !r.moveHost(hostPath(a), holdA, dosPath(a), holdShown, error)))
        return fail();
    if (hasB && !r.move(dosPath(b), dosPath(a), error)) return fail();
    if (hasA && !r.moveHost(holdA, hostPath(b), holdShown, dosPath(b), error)) return fail();
    return true;
}

RecordListSetup::SideFiles NumberedFiles::hooks() const {
    RecordListSetup::SideFiles h;
    const NumberedFiles files = *this;
    h.inserted = [files](int n, QString& error) { return files.discard(n, error); };
    h.removed = [files](const QList<int>& newNumber, QString& error) { return files.renumber(newNumber, error); };
    h.swapped = [files](int a, int b, QString& error) { return files.swap(a, b, error); };
    // Every file a step may rename, remove or make, holding names included:
    // what the step's job keeps.
    h.touched = [files](const RecordListSetup::SideFiles::Step& step) {
        using Kind = RecordListSetup::SideFiles::Kind;
        QList<int> numbers;
        switch (step.kind) {
        case Kind::Inserted: numbers = {step.record}; break;
        case Kind::Removed:
            for (qsizetype i = 0; i < step.newNumber.size(); ++i)
                if (step.newNumber[i] != int(i + 1)) numbers << int(i + 1);
            break;
        case Kind::Swapped: numbers = {step.a, step.b}; break;
        }
        QStringList out;
        for (int n : numbers) {
            const QString host = files.hostPath(n);
            if (host.isEmpty()) continue;
            out << host << files.holdPath(n);
        }
        return out;
    };
    h.folder = [files] { return files.folder(); };
    h.owns = [files](const QString& name) { return files.owns(name); };
    h.judge = [files](const RecordListSetup::SideFiles::Step& step, QString& error) {
        using Kind = RecordListSetup::SideFiles::Kind;
        switch (step.kind) {
        case Kind::Inserted: return files.discard(step.record, error, true);
        case Kind::Removed: return files.renumber(step.newNumber, error, true);
        case Kind::Swapped: return files.swap(step.a, step.b, error, true);
        }
        return true;
    };
    return h;
}

}  // namespace forms
