#include "server/forms/TextLineStore.h"

#include <QFile>
#include <QFileInfo>

#include "platform/DosPath.h"

std::shared_ptr<LineSource> lineSourceOf(const TextLineSetup& setup) {
    if (setup.source) return setup.source;
    return std::make_shared<LineFile>(dataFile(setup.dir, setup.name), setup.loadLimit);
}

TextLineStore::TextLineStore(TextLineSetup setup) : setup_(std::move(setup)), source_(lineSourceOf(setup_)) {}

template <class F>
bool TextLineStore::change(StoreError& error, F&& step) {
    QStringList entries;
    error.procedure = setup_.loadName;
    if (!source_->read(entries, error.description)) return false;
    step(entries);
    error.procedure = setup_.saveName;
    return source_->write(entries, error.description);
}

bool TextLineStore::prepare(StoreError& error) {
    if (!setup_.createOnOpen) return true;
    error.procedure = setup_.saveName;
    return source_->prepare(error.description);
}

bool TextLineStore::load(QStringList& lines, StoreError& error) {
    return source_->read(lines, error.description);
}

bool TextLineStore::insert(StoreError& error) {
    return change(error, [this](QStringList& e) { e << setup_.newLine; });
}

bool TextLineStore::remove(int index, StoreError& error) {
    const bool done = change(error, [index](QStringList& e) {
        if (index >= 0 && index < e.size()) e.removeAt(index);
    });
    if (done && setup_.removeWhenEmptied) removeIfNoEntries();
    return done;
}

bool TextLineStore::swapWithNext(int index, StoreError& error) {
    return change(error, [index](QStringList& e) {
        if (index >= 0 && index + 1 < e.size()) e.swapItemsAt(index, index + 1);
    });
}

void TextLineStore::finish() {
    if (setup_.removeEmptyOnClose) removeIfNoEntries();
}

void TextLineStore::removeIfNoEntries() const {
    const QString host = plat::hostPath(source_->dosPath());
    if (host.isEmpty() || !QFileInfo(host).isFile()) return;
    // Entries are held from the first one on, so no entries means nothing
    // but blank lines.
    QStringList entries;
    QString error;
    if (source_->read(entries, error) && entries.isEmpty()) QFile::remove(host);
}
