/*
 * Reads, rewrites, appends to and searches the current user's address book file. The path is built
 * from CurrentUser, so every call acts on whichever user is current at that moment. Lines are
 * Cp1252 text. Reading drops blank lines and rewriting drops blank entries, so an entry cleared to
 * blank disappears on the next rewrite. IsInAddressBook splits each entry with entryFields and
 * compares its address field with the header's other party.
 */
#include "mailreader/AddressBook.h"

#include <QFile>
#include <QFileInfo>

#include "mailreader/FerroState.h"
#include "msgbase/MessageBase.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/WholeFile.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/ReadableFiles.h"

namespace ferro {

QString addressBookFile() {
    return dataFile(BoardDir::Dat, QStringLiteral("AB") + QString::number(CurrentUser) + QStringLiteral(".DAT"));
}

bool readAddressBook(QStringList& entries, QString* error) {
    entries.clear();
    const QString host = plat::hostPath(addressBookFile());
    // An empty host path is reported as unreadable, with the board path named in the message.
    if (host.isEmpty()) {
        if (error) *error = plat::pathFault(QStringLiteral("Cannot read"), addressBookFile());
        return false;
    }
    // No address book yet is an empty one.
    const plat::WholeFile file = plat::readWholeFile(host, plat::MissingFile::ReadsEmpty);
    if (!file.ok()) {
        if (error) *error = plat::fileFault(QStringLiteral("Cannot read"), addressBookFile(), file.reason);
        return false;
    }
    for (const QString& line : plat::splitLines(file.bytes, plat::TextCode::Cp1252))
        if (!line.trimmed().isEmpty()) entries << line;
    return true;
}

bool writeAddressBook(const QStringList& entries, QString& error) {
    const plat::ResolvedPath p = plat::resolveDosPath(addressBookFile());
    if (!p.ok()) {
        error = plat::pathFault(QStringLiteral("Cannot write"), addressBookFile());
        return false;
    }
    QByteArray bytes;
    for (const QString& e : entries)
        if (!e.trimmed().isEmpty()) bytes += plat::toCp1252(e) + "\r\n";
    return plat::writeFileAtomic(p.host, bytes, error);
}

QStringList entryFields(const QString& entry) { return Explode(QStringLiteral(","), entry, 0, 3); }

QString entryText(const QString& headerText) {
    QString t = headerText;
    t.remove(QLatin1Char(','));
    t.remove(QLatin1Char(';'));
    return t.trimmed();
}

Party otherParty(const MessageHeader& h, qint16 folder) {
    Party p;
    // Folder 1 takes the sender's fields; any other folder number takes the recipient's.
    if (folder == 1) {
        p.handle = entryText(h.FromHandle);
        p.node = entryText(h.FromNetNode);
        p.net = h.FromNetId;
    } else {
        p.handle = entryText(h.ToHandle);
        p.node = entryText(h.ToNetNode);
        p.net = h.ToNetId;
    }
    return p;
}

Written AddToAddressBook(const QString& entry) {
    const QString e = entry.trimmed();
    if (e.isEmpty()) return Written::failed(QStringLiteral("The entry is empty"));
    const plat::ResolvedPath p = plat::resolveDosPath(ferro::addressBookFile());
    QString error;
    // A path that cannot be resolved sets the error through the comma expression and counts as not
    // written.
    const bool written = p.ok() ? plat::appendToFile(p.host, plat::toCp1252(e) + "\r\n", error)
                                : (error = plat::pathFault(QStringLiteral("Cannot write"), ferro::addressBookFile()), false);
    if (!written) ErrorLog(QStringLiteral("AddToAddressBook"), ProgramVersion, QStringLiteral("modFerro"), error);
    return Written::from(written, error);
}

bool IsInAddressBook(const MessageHeader& h) {
    // Lowered so the comparison below ignores letter case; the network number is not part of the
    // key.
    const QString key = ferro::otherParty(h, CurrentFolder).address().toLower();
    // A missing book is told as such; one that cannot be read is told by
    // its reader with the system's reason.
    if (QString error; boardFileState(ferro::addressBookFile(), error) == BoardFile::Missing) {
        ErrorLog(QStringLiteral("IsInAddressBook"), ProgramVersion, QStringLiteral("modFerro"),
                 plat::fileFault(QStringLiteral("Cannot read"), ferro::addressBookFile(), QStringLiteral("File not found")));
        return false;
    }
    QStringList entries;
    if (QString error; !ferro::readAddressBook(entries, &error)) {
        ErrorLog(QStringLiteral("IsInAddressBook"), ProgramVersion, QStringLiteral("modFerro"), error);
        return false;
    }
    for (const QString& e : entries)
        if (ferro::entryFields(e)[1].trimmed().toLower() == key) return true;
    return false;
}

}  // namespace ferro
