#pragma once
// A process as /proc tells it.
#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QFile>
#include <QList>
#include <QString>

// The fields of /proc/<pid>/stat after the process's name, from its state
// on (state, parent, group, session, ...); empty when there is no such
// process. The name in parentheses may hold blanks and brackets: the fields
// begin after its last ')'.
inline QList<QByteArray> processStatFields(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray line = f.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close <= 0 || close + 2 >= line.size()) return {};
    return line.mid(close + 2).split(' ');
}

// The state letter of the process `pid` ('R', 'S', 'T' while stopped,
// 't' while its tracer holds it, 'Z' ended but not yet waited for), 0 when
// there is no such process.
inline char processState(qint64 pid) {
    const QList<QByteArray> fields = processStatFields(pid);
    return fields.isEmpty() || fields[0].isEmpty() ? char(0) : fields[0].at(0);
}

// Every process below `root` (not `root` itself), from /proc.
inline QList<qint64> processDescendants(qint64 root) {
    QHash<qint64, QList<qint64>> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) continue;
        const QList<QByteArray> rest = processStatFields(pid);
        if (rest.size() > 1) children[rest[1].toLongLong()] << pid;
    }
    QList<qint64> out, todo{root};
    while (!todo.isEmpty())
        for (qint64 child : children.value(todo.takeFirst())) {
            out << child;
            todo << child;
        }
    return out;
}

// The program name of the process (/proc/<pid>/comm); empty when gone.
inline QString processName(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/comm").arg(pid));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().trimmed()) : QString();
}
