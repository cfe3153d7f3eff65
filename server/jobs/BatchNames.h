#pragma once
// The names a generated batch writes in the main folder through its own
// redirections (which write into what a link leads to): what stands at such
// a name and is no file of the batch's own is moved aside as itself before
// the batch runs. Shared by the network toss and the cleaner's batches.
#include <QString>

namespace jobs {

// What stands at a name a batch writes, when it is not a file of its own
// to write: "A link", "A folder" ... Empty when nothing or such a file
// stands there. With `followed`, a name the batch only reads: what it leads
// to counts, so only what is no file at all is named.
QString strangerAt(const QString& host, bool followed = false);

// Moves what stands at <main>\<name> aside as itself, under "<name>.BAD"
// (a digit after it when that is taken); `told` the line that says so,
// beginning with `why`; empty when nothing stands there any more. False
// with `error` when it could not be moved.
bool setAside(const QString& main, const QString& name, const QString& why, QString& told, QString& error);

}  // namespace jobs
