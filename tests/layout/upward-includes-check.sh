#!/bin/bash
# The layer-order check itself: on a small tree it passes when clean and
# fails for each kind of include against the order put into it.
#
# Usage: upward-includes-check.sh <upward-includes.sh>
set -euo pipefail
check="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
clean() {  # clean <tree>: a file in each layer, each including what it may
    local t="$1"
    mkdir -p "$t"/{platform/posix,standins/core,standins/common,standins/cmd,standins/netcom,standins/pluvo,shared/ui,msgbase,mailreader,cleaner/window} \
             "$t"/server/{core,launcher,forms,jobs,board,users,databases,networks,settings,console} "$t"/tests/server "$t"/build
    printf '#include <string>\n' > "$t/platform/posix/A.cpp"
    printf '#include <QString>\n#include "platform/posix/Path.h"\n' > "$t/platform/B.cpp"
    printf '#include "platform/posix/Path.h"\n' > "$t/standins/core/C.cpp"
    printf '#include "platform/DosPath.h"\n' > "$t/shared/D.cpp"
    printf '#include "standins/core/Io.h"\n' > "$t/standins/common/E.cpp"
    printf '#include "shared/Record.h"\n' > "$t/shared/ui/F.cpp"
    printf '#include <QFile>\n#include "shared/Record.h"\n' > "$t/msgbase/G.cpp"
    printf '#include "msgbase/MessageBase.h"\n#include "shared/ui/Ui.h"\n' > "$t/server/core/H.cpp"
    printf '#include "msgbase/MessageBase.h"\n' > "$t/mailreader/I.cpp"
    printf '#include "msgbase/BasePack.h"\n' > "$t/cleaner/J.cpp"
    printf '#include "cleaner/RunWindow.h"\n' > "$t/cleaner/window/K.cpp"
    printf '#include "standins/core/Batch.h"\n' > "$t/standins/cmd/main.cpp"
    printf '#include "standins/core/Io.h"\n' > "$t/standins/netcom/main.cpp"
    printf '#include "standins/common/CallLog.h"\n#include <QFile>\n' > "$t/standins/pluvo/main.cpp"
    printf '#include <string>\n#include <unistd.h>\n' > "$t/server/launcher/main.cpp"
    printf '#include "server/core/ServerConfig.h"\n' > "$t/server/forms/L.cpp"
    printf '#include "server/core/ServerConfig.h"\n' > "$t/server/jobs/M.cpp"
    printf '#include "server/forms/FieldForm.h"\n' > "$t/server/board/N.cpp"
    printf '#include "server/forms/FieldForm.h"\n' > "$t/server/settings/O.cpp"
    printf '#include "server/board/A.h"\n#include "server/jobs/TimedJobs.h"\n' > "$t/server/console/P.cpp"
    printf '#include "server/console/Install.h"\n' > "$t/server/main.cpp"
    # Relative includes that name a file of a lower layer, or of their own.
    printf '#include "../board/N.cpp"\n#include "P.cpp"\n' > "$t/server/console/P2.cpp"
    printf '#include "./ui/../D.cpp"\n' > "$t/shared/D2.cpp"
    printf '#include "server/console/P.h"\n#include "mailreader/I.h"\n' > "$t/tests/server/QTest.cpp"
    # A build folder is not part of the tree.
    touch "$t/build/CMakeCache.txt"
    printf '#include "server/console/P.h"\n' > "$t/build/moc_R.cpp"
}
clean "$tree/clean"
bash "$check" "$tree/clean" >/dev/null || { echo "a clean tree fails:"; bash "$check" "$tree/clean"; exit 1; }
# Every injected include goes into one tree, each into a file of its own: the
# check fails on that tree, and its report names each file.
injected=('server/board/E1.cpp:#include "server/console/TimedJobs.h"'
          'server/forms/E2.cpp:#include "server/console/TextEditor.h"'
          'server/jobs/E3.cpp:#include "server/console/HelpMenu.h"'
          'server/databases/E4.cpp:#include "server/console/TextDisplay.h"'
          'server/networks/E5.cpp:  # include "server/console/X.h"'
          'shared/E6.cpp:#include "server/core/ServerGlobals.h"'
          'msgbase/E7.cpp:#include <QWidget>'
          'msgbase/E8.cpp:#include <QtWidgets/QDialog>'
          'msgbase/E9.cpp:#include <QMessageBox>'
          'server/forms/E10.cpp:#include "server/board/BoardPair.h"'
          'server/board/E11.cpp:#include "server/networks/NetworkWindows.h"'
          'server/jobs/E12.cpp:#include "server/settings/MainSettings.h"'
          'platform/E13.cpp:#include "msgbase/MessageBase.h"'
          'msgbase/E14.cpp:#include "server/core/ServerConfig.h"'
          'shared/E15.cpp:#include "mailreader/SendMail.h"'
          'server/core/E16.cpp:#include "server/console/MainWindow.h"'
          'server/core/E17.cpp:#include "server/forms/FieldForm.h"'
          'server/core/E18.cpp:#include "server/users/UserEditDialog.h"'
          'server/core/E19.cpp:#include "server/jobs/TimedJobs.h"'
          'mailreader/E20.cpp:#include "cleaner/Cleaning.h"'
          'shared/E21.cpp:#include "shared/ui/Ui.h"'
          'msgbase/E22.cpp:#include "shared/ui/Ui.h"'
          'platform/posix/E23.cpp:#include <QString>'
          'standins/core/E24.cpp:#include "platform/DosPath.h"'
          'standins/core/E25.cpp:#include <QtCore/QFile>'
          'shared/E26.cpp:#include "tests/common/TempBoard.h"'
          'cleaner/E27.cpp:#include "cleaner/window/ProgressWindow.h"'
          'tools/E28.cpp:#include <string>'
          'server/forms/E29.cpp:#include "../board/BoardPair.h"'
          'msgbase/E30.cpp:#include "../server/core/ServerGlobals.h"'
          'standins/cmd/E31.cpp:#include "../netcom/main.cpp"'
          'standins/pluvo/E32.cpp:#include "standins/cmd/main.cpp"'
          'shared/E33.cpp:#include "ui/F.cpp"'
          'server/board/E34.cpp:#include "server/forms/../console/P.cpp"'
          'shared/E35.cpp:#include "../../outside/Any.h"'
          'shared/E36.cpp:#include "/usr/include/server/console/P.h"'
          'server/launcher/E37.cpp:#include <QString>'
          'server/launcher/E38.cpp:#include "server/core/H.cpp"'
          'standins/netcom/E39.cpp:#include <standins/pluvo/main.cpp>'
          'server/core/E40.cpp:#include "../launcher/main.cpp"')
clean "$tree/all"
source "$(dirname "$0")/injections.sh"
expect_each_caught "$check" "$tree/all" "includes against the layer order" ' <- \|in no layer' "${injected[@]}"
echo "Every injected include against the layer order is caught."
