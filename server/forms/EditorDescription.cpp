/*
 * Builds list-and-edit forms from editor descriptions. Each makeListForm pairs the description's
 * ListFormSetup with a store of the matching kind (records, text lines, or one file per entry).
 * showListEditor makes that form and passes it to showConfigWindow. The helpers fill common setup
 * values for entry-line files and for lists that reload after a failure.
 */
#include "server/forms/EditorDescription.h"

namespace forms {

TextLineSetup entryLines(LineOrigin source) {
    TextLineSetup s;
    s.source = std::move(source);
    // A missing file is created at open, and failures are logged under ReadEntries and
    // WriteEntries.
    s.createOnOpen = true;
    s.loadName = QStringLiteral("ReadEntries");
    s.saveName = QStringLiteral("WriteEntries");
    return s;
}

void shareNames(ListFormSetup& list, const EditDialogSetup& dialog) {
    list.caption = dialog.caption;
    list.frameName = dialog.frameName;
    list.itemWord = dialog.itemWord;
}

ListFormSetup reloadingList(QString failureText) {
    ListFormSetup f;
    f.loaderName = QStringLiteral("ReadEntries");
    f.onFailure = ListFailure::ReportAndReload;
    f.failureText = std::move(failureText);
    return f;
}

std::unique_ptr<ListEditForm> makeListForm(const RecordEditor& d, QWidget* parent) {
    // A file of a fixed count of entries is never longer or shorter: its
    // entries are cleared, not deleted, and none is inserted.
    ListFormSetup form = d.form;
    if (d.records.fixedCount > 0) {
        form.removal = ListFormSetup::Removal::Clear;
        form.limit = 0;
    }
    return std::make_unique<ListEditForm>(form, std::make_unique<RecordListStore>(d.records), parent);
}

std::unique_ptr<ListEditForm> makeListForm(const TextLineEditor& d, QWidget* parent) {
    return std::make_unique<ListEditForm>(d.form, std::make_unique<TextLineStore>(d.lines), parent);
}

void showListEditor(const RecordEditor& d, QWidget* owner) {
    // The form lives until showConfigWindow returns and is destroyed with the unique_ptr at the
    // end of this call.
    auto form = makeListForm(d, owner);
    showConfigWindow(*form);
}

void showListEditor(const TextLineEditor& d, QWidget* owner) {
    auto form = makeListForm(d, owner);
    showConfigWindow(*form);
}

std::unique_ptr<ListEditForm> makeListForm(const FilePerEntryEditor& d, QWidget* parent) {
    return std::make_unique<ListEditForm>(d.form, std::make_unique<FilePerEntryStore>(d.files), parent);
}

void showListEditor(const FilePerEntryEditor& d, QWidget* owner) {
    auto form = makeListForm(d, owner);
    showConfigWindow(*form);
}

}  // namespace forms
