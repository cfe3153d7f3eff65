#include "server/forms/TextLineStore.h"

#include <QFile>
#include <QFileInfo>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"

QString TextLineFile::dosPath() const { return dataFile(setup_.dir, setup_.name); }

bool TextLineFile::exists() const {
    const QString host = plat::hostPath(dosPath());
    return !host.isEmpty() && QFileInfo(host).isFile();
}

bool TextLineFile::load(QString& error) {
    entries.clear();
    carried.clear();
    const plat::ResolvedPath p = plat::resolveDosPath(dosPath());
    if (!p.ok()) {
        error = QStringLiteral("Path not found: ") + p.error;
        return false;
    }
    const int leading = qMax(setup_.leadingLines, 0);
    const auto padLeading = [&] {
        while (entries.size() < leading) entries << QString();
    };
    if (!QFileInfo(p.host).exists()) {
        padLeading();
        return true;
    }
    QFile f(p.host);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Permission denied: ") + dosPath();
        return false;
    }
    const QByteArray all = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        error = QStringLiteral("Path/File access error: ") + dosPath();
        return false;
    }
    QList<QByteArray> lines = all.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();  // the last line end
    for (QByteArray& l : lines) {
        if (l.endsWith('\r')) l.chop(1);
        const QString text = plat::fromCp1252(l);
        if (entries.size() < leading) {
            entries << text;
            continue;
        }
        if (setup_.loadLimit > 0 && entries.size() >= leading + setup_.loadLimit) {
            carried << l;
            continue;
        }
        if (!text.trimmed().isEmpty()) entries << text;
    }
    padLeading();
    return true;
}

bool TextLineFile::save(QString& error) const {
    const plat::ResolvedPath p = plat::resolveDosPath(dosPath());
    if (!p.ok()) {
        error = QStringLiteral("Path not found: ") + p.error;
        return false;
    }
    QByteArray bytes;
    for (const QString& e : entries) bytes += plat::toCp1252(e) + "\r\n";
    for (const QByteArray& l : carried) bytes += l + "\r\n";
    if (!plat::writeFileAtomic(p.host, bytes, error)) {
        error = QStringLiteral("Path/File access error: ") + error;
        return false;
    }
    return true;
}

template <class F>
bool TextLineStore::change(StoreError& error, F&& step) {
    error.procedure = file_.setup().loadName;
    if (!file_.load(error.description)) return false;
    step();
    error.procedure = file_.setup().saveName;
    return file_.save(error.description);
}

bool TextLineStore::prepare(StoreError& error) {
    if (!file_.setup().createOnOpen || file_.exists()) return true;
    error.procedure = file_.setup().saveName;
    file_.entries.clear();
    file_.carried.clear();
    return file_.save(error.description);
}

bool TextLineStore::load(QStringList& lines, StoreError& error) {
    if (!file_.load(error.description)) return false;
    lines = file_.entries.mid(file_.setup().leadingLines);
    return true;
}

bool TextLineStore::insert(StoreError& error) {
    return change(error, [this] { file_.entries << file_.setup().newLine; });
}

bool TextLineStore::remove(int index, StoreError& error) {
    return change(error, [this, index] {
        const int at = index + file_.setup().leadingLines;
        if (index >= 0 && at < file_.entries.size()) file_.entries.removeAt(at);
    });
}

bool TextLineStore::swapWithNext(int index, StoreError& error) {
    return change(error, [this, index] {
        const int at = index + file_.setup().leadingLines;
        if (index >= 0 && at + 1 < file_.entries.size()) file_.entries.swapItemsAt(at, at + 1);
    });
}

void TextLineStore::finish() {
    if (!file_.setup().removeEmptyOnClose || !file_.exists()) return;
    TextLineFile now(file_.setup());
    QString error;
    if (now.load(error) && now.entries.isEmpty() && now.carried.isEmpty())
        QFile::remove(plat::hostPath(now.dosPath()));
}
