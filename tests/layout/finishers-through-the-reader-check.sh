#!/bin/bash
# The check of finishers' names itself: on a small tree it passes while a
# finisher acts only on the names its reader checked (and on its board's
# fixed files), and it names each way around the reader put into the tree,
# and nothing else.
#
# Usage: finishers-through-the-reader-check.sh <finishers-through-the-reader.sh>
set -euo pipefail
source "$(dirname "$0")/injections.sh"
begin_check "$1"
clean() {  # clean <tree>: finishers as the rule wants them, and look-alikes
    local t="$1"
    mkdir -p "$t"/{platform,shared,msgbase,server/users,cleaner}
    cat > "$t/msgbase/A.cpp" <<'CODE'
#include "shared/JobRecord.h"
bool undo(jobrec::Reader& r, QString& error) {
    const std::optional<jobrec::CheckedName> copy = r.name(QStringLiteral("ATTACH"), scope);
    const std::optional<QString> route = r.text(QStringLiteral("ROUTE"));
    if (*route == QLatin1String("LOCAL")) job.local = true;
    const std::optional<QByteArray> text = r.bytes(QStringLiteral("TEXT"));
    job.text = *text;
    if (copy && !plat::removeFile(copy->host(), error)) return false;
    const QString spool = spoolPath();
    return plat::removeFile(spool, error) && plat::removeFile(place.temporary(), error);
}
CODE
    # No record read here: a text of another kind is no name of a record.
    printf 'const QString name = *list.text(QStringLiteral("NAME")); plat::removeFile(name, error);\n' > "$t/server/users/B.cpp"
    printf 'const QByteArray bytes = w.bytes(error); plat::writeFileAtomic(jobrec::Place{}.host(), bytes, error);\n' \
        > "$t/cleaner/C.cpp"
    printf '// jobrec:: in a comment; plat::removeFile(*r.text(QStringLiteral("ATTACH")), error) too\n' > "$t/shared/D.cpp"
}
clean "$tree/clean"
expect_clean "$check" "$tree/clean"
injected=('msgbase/I1.cpp:jobrec::Reader r(p); plat::removeFile(*r.text(QStringLiteral("ATTACH")), error);'
          'msgbase/I2.cpp:jobrec::Reader r(p); const auto a = r.text(QStringLiteral("FOLDER")); plat::removeEmptyFolder(plat::hostPath(*a), error);'
          'server/users/I3.cpp:jobrec::Reader r(p); const QByteArray n = *r.bytes(QStringLiteral("NAME")); QFile::remove(QString::fromUtf8(n));'
          'cleaner/I4.cpp:jobrec::Reader r(p); const QString t = *r.text(QStringLiteral("TO")); plat::renameFile(plat::hostPath(QStringLiteral("A.DAT")), t, error);'
          'shared/I5.cpp:jobrec::Reader r(p); const auto v = r.text(QStringLiteral("F")); const QString h = *v + QStringLiteral(".DAT"); plat::writeFileAtomic(h, {}, error);'
          'msgbase/I6.cpp:jobrec::Reader r(p); const QString d = dataFile(BoardDir::Db, *r.text(QStringLiteral("BASE")));')
clean "$tree/all"
expect_each_caught "$check" "$tree/all" "finishers acting on unchecked names" ':[0-9]*: ' "${injected[@]}"
echo "Every injected finisher acting on an unchecked name is caught."
