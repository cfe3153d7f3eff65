#include "server/forms/TextLineStore.h"

#include <QFile>
#include <QFileInfo>

#include "platform/AtomicFile.h"
#include "platform/DosPath.h"

namespace forms {

std::shared_ptr<LineSource> lineSourceOf(const TextLineSetup& setup) {
    if (const auto* own = std::get_if<std::shared_ptr<LineSource>>(&setup.source)) return *own;
    const PlainLineFile& f = std::get<PlainLineFile>(setup.source);
    return std::make_shared<LineFile>(dataFile(f.dir, f.name), f.loadLimit, f.leadingLines);
}

QString newLineFor(const TextLineSetup& setup, const QStringList& entries) {
    if (const auto* made = std::get_if<std::function<QString(const QStringList&)>>(&setup.newLine))
        return *made ? (*made)(entries) : QString();
    return std::get<QString>(setup.newLine);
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

int TextLineStore::leadingLines() const {
    const auto* plain = std::get_if<PlainLineFile>(&setup_.source);
    return plain ? qMax(plain->leadingLines, 0) : 0;
}

bool TextLineStore::prepare(StoreError& error) {
    if (!setup_.createOnOpen) return true;
    error.procedure = setup_.saveName;
    return source_->prepare(error.description);
}

bool TextLineStore::load(QStringList& lines, StoreError& error) {
    if (!source_->read(lines, error.description)) return false;
    lines = lines.mid(leadingLines());
    if (setup_.lineText)
        for (QString& l : lines) l = setup_.lineText(l);
    return true;
}

bool TextLineStore::insert(StoreError& error) {
    return change(error, [this](QStringList& e) { e << newLineFor(setup_, e); });
}

bool TextLineStore::remove(int index, StoreError& error) {
    const bool done = change(error, [this, index](QStringList& e) {
        const qsizetype at = index + leadingLines();
        if (index >= 0 && at < e.size()) e.removeAt(at);
    });
    if (done && setup_.removeWhenEmptied) removeIfNoEntries();
    return done;
}

bool TextLineStore::swapWithNext(int index, StoreError& error) {
    return change(error, [this, index](QStringList& e) {
        const qsizetype at = index + leadingLines();
        if (index >= 0 && at + 1 < e.size()) e.swapItemsAt(at, at + 1);
    });
}

void TextLineStore::finish() {
    if (setup_.removeEmptyOnClose) removeIfNoEntries();
}

void TextLineStore::removeIfNoEntries() const {
    const QString host = plat::hostPath(source_->dosPath());
    QString refused;
    if (host.isEmpty() || !QFileInfo(host).isFile() || !plat::mayReplace(host, refused)) return;
    // Entries are held from the first one on, so no entries means nothing
    // but blank lines.
    QStringList entries;
    QString error;
    if (source_->read(entries, error) && entries.size() <= leadingLines())
        plat::removeFile(host, refused);
}

}  // namespace forms
