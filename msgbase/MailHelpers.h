#pragma once
// Small routines of the mail reader that the cleaner uses too.
#include <QString>

// Every CR LF, lone CR and lone LF of the text becomes CR LF.
QString ConvertCrLf(const QString& text);

// Appends the text to the file (a board path; created when missing),
// followed by CR LF unless noLineEnd. The file is one the programs keep for
// themselves (a node's queue of notices, IN<n>.QUE): what stands at its name
// that is not the plain file they made (a link, a second name, a channel)
// goes as itself and the file is made anew (plat::appendToOwnFile). False
// for an empty path or after a logged failure ("WriteToFile",
// modCommonFunctions).
bool WriteToFile(const QString& path, const QString& text, bool noLineEnd);

// Records in <dat>\USERFILE.DAT (length \ 1048); 0 when the file does not
// exist or cannot be read (the latter logged as "GetUserCount", modZELK,
// naming the file and the reason).
qint32 GetUserCount();

namespace mb {
// The user count, or -1 when the user file is missing, is not a readable
// file, or cannot be opened; `why` then says which. Nothing is logged.
qint32 userFileCount(QString& why);
}  // namespace mb
