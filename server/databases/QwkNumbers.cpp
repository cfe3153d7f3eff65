#include "server/databases/QwkNumbers.h"

#include <QCoreApplication>

#include <algorithm>

#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/PathState.h"
#include "platform/WholeFile.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/FileHold.h"
#include "shared/Globals.h"
#include "shared/ReadableFiles.h"
#include "shared/RecordFile.h"
#include "shared/RecordsDatabase.h"
#include "shared/ui/Ui.h"

namespace {

const QString kModule = QStringLiteral("modZELK");

QString databaseFile() { return databaseCfgLayout().dosPath(); }
QString groupFile() { return dbGroupCfgLayout().dosPath(); }

// One pass over DATABASE.CFG, setting each record's conference number from
// `number` (which returns false when it cannot decide). The numbers are set
// on a copy and the file replaced whole in one step: a failure at any record
// (or in the replacement) leaves every record as it was, and is told in a
// box and logged under `procedure`, with the file and the reason.
template <class NumberFn>
bool renumber(const QString& procedure, const QString& firstLine, NumberFn number) {
    auto fail = [&](const QString& why) {
        ErrorLog(procedure, ProgramVersion, kModule, why);
        ui::message(nullptr, QStringLiteral("ZELK - Automatic QWK Numbering"),
                    firstLine + QStringLiteral("\nNo number was changed.\n") + why, ui::Icon::Warning);
        return false;
    };
    // Nothing to number in a board that has no databases yet; the file is
    // not created for that. One that is there but cannot be read is an
    // error, never an empty list of databases.
    QString error;
    switch (boardFileState(databaseFile(), error)) {
    case BoardFile::Missing: return true;
    case BoardFile::Unreadable: return fail(error);
    case BoardFile::Present: break;
    }
    const QString host = plat::hostPath(databaseFile());
    // A file we may not change is left as it is.
    if (!plat::mayReplace(host, error)) return fail(error);
    QByteArray bytes;
    if (!plat::readWholeFile(host, bytes, error)) return fail(plat::unreadableText(error, databaseFile()));
    // Whole records only; a partial one at the end goes along as it is.
    const qint64 count = bytes.size() / DatabaseCfg::kLength;
    for (qint64 i = 0; i < count; ++i) {
        char* image = bytes.data() + i * DatabaseCfg::kLength;
        DatabaseCfg r = rec::decodeRecord<DatabaseCfg>(static_cast<const char*>(image));
        qint16 conf = 0;
        if (!number(r, conf)) return fail(QStringLiteral("Group of record %1 could not be read").arg(i + 1));
        r.DbQwkconfno = conf;
        const QByteArray out = rec::encodeRecord(r);
        std::copy(out.constBegin(), out.constEnd(), image);
        QCoreApplication::processEvents();
    }
    if (!plat::writeFileAtomic(host, bytes, error)) return fail(error);
    return true;
}

// Whether the files may be written now; when not, the sysop is told why
// (a file another program holds, or one that may not change at all: that
// one named with its reason, in the box and in the error log).
bool mayRenumber(const QString& procedure, const QStringList& files, const QString& firstLine) {
    for (const QString& file : files) {
        QString refused;
        // One that is there but cannot be looked at is neither free nor held
        // by another program: it is named with its reason.
        const bool unreadable = boardFileState(file, refused) == BoardFile::Unreadable;
        switch (unreadable ? FileHold::Refused : fileHold(file, refused)) {
        case FileHold::Free: continue;
        case FileHold::Refused:
            ErrorLog(procedure, ProgramVersion, kModule, refused);
            ui::message(nullptr, QStringLiteral("ZELK - Automatic QWK Numbering"), firstLine + QLatin1Char('\n') + refused,
                        ui::Icon::Information);
            return false;
        case FileHold::InUse:
            ui::message(nullptr, QStringLiteral("ZELK - Automatic QWK Numbering"),
                        firstLine + QStringLiteral("\nConfiguration files are in use by another program."),
                        ui::Icon::Information);
            return false;
        }
    }
    return true;
}

// The pass's answer: a failure was told in its box already.
template <class NumberFn>
Written renumbered(const QString& procedure, const QString& firstLine, NumberFn number) {
    return renumber(procedure, firstLine, number) ? Written::from(true) : Written::toldAlready();
}

}  // namespace

Written ResetQwkNumbers() {
    if (!mayRenumber(QStringLiteral("ResetQwkNumbers"), {databaseFile()}, QStringLiteral("Cannot reset database QWK numbers.")))
        return Written::toldAlready();
    return renumbered(QStringLiteral("ResetQwkNumbers"), QStringLiteral("Cannot reset database QWK numbers."),
                    [](const DatabaseCfg&, qint16& conf) {
        conf = 0;
        return true;
    });
}

Written SetQwkNumbers() {
    // The pass reads the groups as well, so a writer of either file refuses it.
    if (!mayRenumber(QStringLiteral("SetQwkNumbers"), {databaseFile(), groupFile()}, QStringLiteral("Cannot set the QWK numbers.")))
        return Written::toldAlready();
    qint16 next = 1;
    return renumbered(QStringLiteral("SetQwkNumbers"), QStringLiteral("Cannot set the QWK numbers."),
                    [&next](const DatabaseCfg& r, qint16& conf) {
        qint16 flag = 0;
        const DbGroupCfg g = GetDbGroupCfg(0, r.DbGroupId, flag);
        // A group that could not be read is not a group that does not exist:
        // numbering on would wrongly clear this database's number.
        if (flag != 0) return false;
        const QString kind = g.DbKind.toUpper();
        if (kind == QLatin1String("O") || kind == QLatin1String("M")) {
            ++next;
            conf = next;
        } else {
            conf = 0;
        }
        return true;
    });
}
