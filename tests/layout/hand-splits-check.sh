#!/bin/bash
# The hand-split check itself: on a small tree it passes while every text is
# split by the one splitter, and it names each hand split put into the tree,
# and nothing else.
#
# Usage: hand-splits-check.sh <hand-splits.sh>
set -euo pipefail
source "$(dirname "$0")/injections.sh"
begin_check "$1"
clean() {  # clean <tree>: files that split by the one splitter, or split on other things
    local t="$1"
    mkdir -p "$t"/{platform/posix,shared,msgbase,server/core,mailreader,cleaner,standins/core}
    printf 'for (const QString& l : plat::splitLines(file.bytes, plat::TextCode::Cp1252)) use(l);\n' > "$t/shared/A.cpp"
    printf 'const QList<QByteArray> lines = plat::splitLineBytes(bytes);\nconst QStringList f = line.split(QLatin1Char(\x27,\x27));\n' \
        > "$t/server/core/B.cpp"
    printf 'for (std::string& f : split(env("PATH"), \x27:\x27)) use(f);\nfor (const std::string& line : splitLines(all)) use(line);\n' \
        > "$t/platform/posix/C.cpp"
    printf '// text.split(QStringLiteral("\\r\\n")) in a comment\n/* all.split(\x27\\n\x27);\n   */ t.replace(QLatin1Char(\x27\\r\x27), QLatin1Char(\x27\\n\x27));\n' \
        > "$t/mailreader/D.cpp"
    printf 'const QString s = QStringLiteral("split(\\n)");\nout += piece.left(lf) + QLatin1String("\\r\\n");\n' > "$t/cleaner/E.cpp"
    printf 'const QStringList f = Explode(QStringLiteral(","), line, 8, 8);\n' > "$t/msgbase/F.h"
}
clean "$tree/clean"
bash "$check" "$tree/clean" >/dev/null || { echo "a clean tree fails:"; bash "$check" "$tree/clean"; exit 1; }
# Every hand split goes into one tree, each into a file of its own: the check
# fails on that tree, and its report names each file.
injected=('shared/I1.cpp:const QStringList l = text.split(QStringLiteral("\r\n"));'
          "shared/I2.cpp:for (const QByteArray& line : bytes.split('\\n')) use(line);"
          'server/core/I3.cpp:all.split(QRegularExpression(QStringLiteral("\\r?\\n")))'
          "server/core/I4.cpp:const auto l = text.split(QLatin1Char('\\n'), Qt::SkipEmptyParts);"
          "mailreader/I5.cpp:const auto l = text.split(u'\\r');"
          'mailreader/I6.cpp:const auto l = text.split(QChar::LineFeed);'
          'cleaner/I7.cpp:const auto l = text.split(QChar(10));'
          'msgbase/I8.cpp:for (auto p : QStringView(t).split(u"\n")) use(p);'
          "platform/I9.cpp:for (const std::string& l : split(all, '\\n')) use(l);"
          "platform/posix/I10.cpp:const auto l = bytes.split('\\x0a');"
          'standins/core/I11.cpp:    lines = text.split("\r\n"); // not plat::splitLines as it says')
clean "$tree/all"
expect_each_caught "$check" "$tree/all" "texts split around the one splitter" ':[0-9]*: ' "${injected[@]}"
echo "Every injected hand split is caught."
