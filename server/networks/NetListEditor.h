#pragma once
// What the network editors' line lists share (NETWORKS.LST, TWIT.LST,
// LISTSERV.LST and the keyed lists of NET.<n>): the file is made at opening
// when it is missing (NETWORKS.LST with it, beside a settings file), read
// and written as ReadEntries / WriteEntries, and a failed change is
// reported as "<FILE> could not be saved; the list shows the file as it
// is.", after which the list shows the file as it now stands. Everything
// else of a list is filled in by name.
#include <QString>
#include <memory>

#include "server/forms/EditorDescription.h"

namespace net {

// The editor of the list over `source`.
forms::TextLineEditor netLineEditor(std::shared_ptr<forms::LineSource> source);

// The list side alone, for the file at `dosPath` (a list over a store of
// its own: one mailing list's subscribers).
forms::ListFormSetup netLineForm(const QString& dosPath);

}  // namespace net
