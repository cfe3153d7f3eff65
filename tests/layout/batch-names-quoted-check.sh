#!/bin/bash
# The quoting check itself: on a small tree it passes while names go into
# batch lines quoted (and a FOR declares its variable bare), and it names
# each unquoted parameter or FOR variable put into a batch line's pattern,
# and nothing else.
#
# Usage: batch-names-quoted-check.sh <batch-names-quoted.sh>
set -euo pipefail
source "$(dirname "$0")/injections.sh"
begin_check "$1"
clean() {  # clean <tree>: quoted names, a bare declaration, look-alikes
    local t="$1"
    mkdir -p "$t"/{server/jobs,server/networks,standins/core}
    printf '%s\n' 'lines.line(u"COPY POLLJOIN.TMP+{name} > NUL.", {name});' \
        'lines.line(u"FOR %%T IN (POLL?.NET) DO CALL :Join \"%%T\"");' \
        'lines.line(u"COPY POLL.BAT+\"%1\" > NUL.");' \
        'lines.line(u"ECHO 100%% done");' \
        'lines.line(u"FOR %%F IN (*.PKT) DO IF NOT EXIST \"OUT\\PACK\\%%F\" MOVE \"%%F\" OUT > NUL.");' \
        'lines.line(u"FOR /L %%I IN (1,1,9) DO IF NOT EXIST A.%%I REN A.PKT A.%%I");' > "$t/server/jobs/A.cpp"
    printf '%s\n' '// lines.line(u"DEL %1") in a comment' 'const QString s = QStringLiteral("%1 of %2");' \
        > "$t/server/networks/B.cpp"
    printf '%s\n' 'run(line(u"DEL %1"));' > "$t/standins/core/C.cpp"
}
clean "$tree/clean"
expect_clean "$check" "$tree/clean"
injected=('server/jobs/I1.cpp:lines.line(u"FOR %%T IN (POLL?.NET) DO CALL :Join %%T");'
          'server/jobs/I2.cpp:    .line(u"COPY POLL.BAT+%1 > NUL.")'
          'server/networks/I3.cpp:b.line(u"IF NOT ERRORLEVEL 1 DEL %~nx1 > NUL.");'
          'server/I4.cpp:lines.line(u"FOR %%F IN (*.PKT) DO DEL %%~nxF");'
          'server/jobs/I5.cpp:lines.line(u"CALL :Join \"%%T\" %2");'
          'server/jobs/I6.cpp:lines.line(u"FOR %%F IN (*.PKT) DO IF NOT EXIST \"OUT\\%%F\" MOVE %%F OUT");'
          'server/jobs/I7.cpp:lines.line(u"FOR /L %%I IN (1,1,9) DO FOR %%F IN (*.%%I) DO DEL %%F");')
clean "$tree/all"
expect_each_caught "$check" "$tree/all" "unquoted names in batch lines" ':[0-9]*: ' "${injected[@]}"
echo "Every injected unquoted name in a batch line is caught."
