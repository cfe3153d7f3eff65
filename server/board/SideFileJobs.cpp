/*
 * For the vote, text-section and doors editors in turn, makes a store from each editor's records
 * and asks it to finish its pending job, ignoring the returned reason.
 */
#include "server/board/SideFileJobs.h"

#include "server/board/DoorsEditor.h"
#include "server/board/TextSections.h"
#include "server/board/VoteEditor.h"
#include "server/forms/RecordListStore.h"

namespace board {

void finishRecordChanges() {
    for (forms::RecordEditor (*editor)() : {voteEditor, textSectionsEditor, doorsEditor}) {
        const forms::RecordListStore store(editor().records);
        QString why;
        store.finishJob(why);  // logged where it failed
    }
}

}  // namespace board
