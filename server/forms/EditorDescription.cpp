#include "server/forms/EditorDescription.h"

std::unique_ptr<ListEditForm> makeListForm(const RecordEditor& d, QWidget* parent) {
    return std::make_unique<ListEditForm>(d.form, std::make_unique<RecordListStore>(d.records), parent);
}

std::unique_ptr<ListEditForm> makeListForm(const TextLineEditor& d, QWidget* parent) {
    return std::make_unique<ListEditForm>(d.form, std::make_unique<TextLineStore>(d.lines), parent);
}

void showListEditor(const RecordEditor& d, QWidget* owner) {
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
