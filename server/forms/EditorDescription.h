#pragma once
// One description per list-and-edit editor: everything that makes it what
// it is - its file, its record (or text lines), key field, limit, texts,
// variation points and its edit dialog - in one value. The list form and
// its store are made from it; no editor has a factory or a subclass of its
// own.
//
//     RecordEditor startupEventsEditor() {
//         RecordEditor d;
//         d.records.file = startupEventsLayout();      // file, record length, key field
//         d.records.newRecord = recordMaker<StartupEvent>(...);
//         d.records.lineText = recordLine<StartupEvent>(...);
//         d.form.formName = "frmStartupEvents"; ... d.form.limit = 50;
//         d.form.openEditor = editWith<frmStartupEventsEdit>();
//         return d;
//     }
//     void ShowStartupEvents(QWidget* owner) { showListEditor(startupEventsEditor(), owner); }
#include <QWidget>
#include <functional>
#include <memory>
#include <type_traits>

#include "server/forms/EditDialog.h"
#include "server/forms/FilePerEntryStore.h"
#include "server/forms/ListEditForm.h"
#include "server/forms/RecordListStore.h"
#include "server/forms/TextLineStore.h"

namespace forms {

struct RecordEditor {
    ListFormSetup form;
    RecordListSetup records;
};

struct TextLineEditor {
    ListFormSetup form;
    TextLineSetup lines;
};

// Entries that are files of their own (one room per file).
struct FilePerEntryEditor {
    ListFormSetup form;
    FilePerEntrySetup files;
};

// The names a list shares with its edit dialog - the caption, the frame's
// name and the word for an entry - are written once, in the dialog's setup,
// and the list takes them from there:
//     forms::shareNames(d.form, doorsDialog());
// A list whose tool tips use a word of their own sets itemWord afterwards.
void shareNames(ListFormSetup& list, const EditDialogSetup& dialog);

// ---- A list over the entries of one file -----------------------------------
// What the board's and the networks' line lists share; the texts, the
// entry Insert appends and the list line are filled in by name.

// The lines of a file the list makes at opening when it is missing; a
// failed read or write is logged as ReadEntries / WriteEntries.
TextLineSetup entryLines(LineOrigin source);

// The list side of such a file: read as ReadEntries; a failed change is
// reported with `failureText`, and the list then shows the file as it now
// stands.
ListFormSetup reloadingList(QString failureText);

std::unique_ptr<ListEditForm> makeListForm(const RecordEditor& d, QWidget* parent = nullptr);
std::unique_ptr<ListEditForm> makeListForm(const TextLineEditor& d, QWidget* parent = nullptr);

// The list form, modally, with DialogOpen set while it is open.
void showListEditor(const RecordEditor& d, QWidget* owner);
void showListEditor(const TextLineEditor& d, QWidget* owner);
std::unique_ptr<ListEditForm> makeListForm(const FilePerEntryEditor& d, QWidget* parent = nullptr);
void showListEditor(const FilePerEntryEditor& d, QWidget* owner);

// The openEditor of an edit dialog D made with the owner and the entry
// (D(owner, entry)), or with the owner alone for a dialog that reads
// RecordNumber, shown modally.
template <class D>
EntryEditor editWith() {
    return [](QWidget* owner, int entry) {
        if constexpr (std::is_constructible_v<D, QWidget*, int>) {
            D d(owner, entry);
            d.exec();
        } else {
            D d(owner);
            d.exec();
        }
    };
}

}  // namespace forms
