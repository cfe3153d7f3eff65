#!/bin/bash
# The check of the hold of temporaries itself: on a small tree it passes
# while every temporary of ours goes through plat::removeTemporary (and
# the board's own files through the plain removal), and it names each way
# around the hold put into the tree, and nothing else.
#
# Usage: temporaries-through-the-hold-check.sh <temporaries-through-the-hold.sh>
set -euo pipefail
source "$(dirname "$0")/injections.sh"
begin_check "$1"
clean() {  # clean <tree>: removals as the rule wants them, and look-alikes
    local t="$1"
    mkdir -p "$t"/{platform,shared,cleaner,msgbase,server/forms}
    cat > "$t/cleaner/A.cpp" <<'CODE'
void sweep(const QString& folder) {
    for (const QString& entry : QDir(folder).entryList()) {
        if (!plat::isReplacementTemporary(entry)) continue;
        plat::removeTemporary(QDir(folder).filePath(entry), error);
    }
    plat::removeFile(QDir(folder).filePath(QStringLiteral("MOPPER.DAY")), error);
}
CODE
    cat > "$t/shared/B.cpp" <<'CODE'
QString jobTemp() {
    const QString host = plat::hostPath(QStringLiteral("C:\\DAT\\USERFILE.JOB"));
    return host.isEmpty() ? QString() : plat::temporaryPath(host, QStringLiteral("JBT"));
}
bool finish(QString& error) {
    if (!plat::removeTemporary(jobTemp(), error)) return false;
    return plat::removeFile(jobRecordPath(), error);
}
CODE
    cat > "$t/msgbase/C.cpp" <<'CODE'
bool removeIfFile(const QString& host, QString& error) {
    return plat::removeTemporary(host, error);
}
bool discard(const BaseFiles& f, QString& error) {
    return removeIfFile(f.newQsc, error) && removeIfFile(f.newDat, error);
}
bool drop(const BaseFiles& f, QString& error) {
    QStringList lines;
    lines.append(f.dat);
    return plat::removeFile(f.dat, error) && plat::removeFile(f.bin, error);
}
CODE
    cat > "$t/server/forms/D.cpp" <<'CODE'
bool Job::end(QString& error) {
    QStringList kept;
    for (const QByteArray& line : lines) kept << keptPath(decodePath(line));
    for (const QString& k : kept)
        if (!plat::removeTemporary(k, error)) return false;
    error = plat::fileFault(QStringLiteral("Cannot keep"), QFileInfo(record_).fileName(), why);
    return plat::removeTemporary(record_, error) && removeMatching(pattern, error, [](const QString& n) { return ours(n); });
}
bool putWhole(const QString& host, QString& error) { return plat::removeFile(host, error); }
bool Job::other(QString& error) { return putWhole(cfg, error) && plat::removeFile(made, error); }
void Job::begin() { record_ = recordPath(host); }
CODE
    printf '// plat::removeFile(plat::temporaryPath(host, "TMP"), error) in a comment\n' > "$t/platform/E.cpp"
}
clean "$tree/clean"
expect_clean "$check" "$tree/clean"
injected=('cleaner/I1.cpp:void f() { plat::removeFile(plat::temporaryPath(host, QStringLiteral("TMP")), error); }'
          'cleaner/I2.cpp:void f() { if (plat::isOwnTemporary(entry, day)) plat::removeFile(QDir(folder).filePath(entry), error); }'
          'shared/I3.cpp:bool f() { return removeMatching(pattern, error, [](const QString& n) { return plat::isReplacementTemporary(n); }); }'
          'shared/I4.cpp:bool f() { return plat::removeFile(jobTemp(), error); }'
          'msgbase/I5.cpp:bool f(const BaseFiles& f) { return plat::posix::removeFile(native(f.newDat).toStdString(), why); }'
          'msgbase/I6.cpp:bool f(const BaseFiles& f, QString& e) { return plat::removeFile(f.append, e); }'
          'server/forms/I7.cpp:void Job::begin() { record_ = recordPath(host); } bool Job::undo(QString& e) { return plat::removeFile(record_, e); }'
          'server/forms/I8.cpp:bool g(const QString& p) { const QString k = keptPath(p); return plat::removeFile(k, why); }'
          'server/forms/I9.cpp:bool h(int n) { return plat::removeFile(holdPath(n), why); }')
clean "$tree/all"
expect_each_caught "$check" "$tree/all" "temporaries removed around their hold" ':[0-9]*: ' "${injected[@]}"
echo "Every injected removal of a temporary around its hold is caught."
