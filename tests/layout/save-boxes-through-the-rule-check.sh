#!/bin/bash
# The check of the save-box rule itself: on a small tree it passes while
# every refused save is told through forms::reportSaveFailed or
# forms::showSaveFailed (and the rule's own file makes its box), and it names
# each save box made around the rule and each text that leaves the reason to
# the error log, and nothing else.
#
# Usage: save-boxes-through-the-rule-check.sh <save-boxes-through-the-rule.sh>
set -euo pipefail
source "$(dirname "$0")/injections.sh"
begin_check "$1"
clean() {  # clean <tree>: the rule used, and look-alikes
    local t="$1"
    mkdir -p "$t"/{platform,shared,msgbase,server/forms,server/board,mailreader,cleaner,standins/core}
    printf 'void reportSaveFailed(QWidget* o, const QString& e) {\n    ui::message(o, t, QStringLiteral("The settings could not be saved.") + e, ui::Icon::Critical);\n}\n' \
        > "$t/server/forms/ConfigDialog.cpp"
    printf 'forms::reportSaveFailed(this, QStringLiteral("cmdOk_Click"), kForm, error,\n                        QStringLiteral("Error saving user %%1; it was not saved.").arg(n));\n' \
        > "$t/server/board/A.cpp"
    printf 'ui::error(this, kTitle, QStringLiteral("The network list could not be read.\\r\\n") + error);\nErrorLog(p, v, m, QStringLiteral("MAIN.CFG could not be written"));\n' \
        > "$t/server/board/B.cpp"
    printf '// ui::error(this, t, QStringLiteral("Error saving node"));\n/* Z32ERROR.LOG holds the reason */\n' > "$t/server/board/C.cpp"
    printf 'ui::information(this, kTitle, QStringLiteral("The address book could not be saved.\\n\\n") + error);\n' \
        > "$t/mailreader/D.cpp"
    printf 'if (x) {\n    ui::message(this, t, QStringLiteral("Paths will not be checked."), i);\n}\nerror = QStringLiteral("CHANNELX.CFG could not be written");\n' \
        > "$t/server/board/E.cpp"
}
clean "$tree/clean"
expect_clean "$check" "$tree/clean"
injected=('server/board/I1.cpp:ui::error(this, kErrorTitle, QStringLiteral("Error saving user %1, closing editor.").arg(n));'
          'server/settings/I2.cpp:        ui::message(this, QStringLiteral("ZELK32 - Error"),
                QStringLiteral("An error occurred; the Tarnkit configuration was not saved."), ui::Icon::Critical);'
          'server/networks/I3.cpp:ui::information(owner, t, QStringLiteral("The settings could not be saved.\r\n") + error);'
          'server/board/I4.cpp:error = QStringLiteral("MAIN.CFG could not be written.\r\nZ32ERROR.LOG holds the reason.");'
          'mailreader/I5.cpp:ui::error(this, t, QStringLiteral("Nothing was sent; see the log."));'
          'server/users/I6.h:inline void told(QWidget* w) { ui::warning(w, t, QStringLiteral("The list could not all be written.")); }')
clean "$tree/all"
expect_each_caught "$check" "$tree/all" "save boxes made around the rule" ':[0-9]*: ' "${injected[@]}"
echo "Every save box made around the rule is caught."
