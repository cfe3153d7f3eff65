#!/bin/bash
# The check of the success-box rule itself: on a small tree it passes while
# every success box is made by ui::success from a write's answer (and the
# rule's own file makes its box), and it names each success box made around
# the rule and each success claimed outright, and nothing else.
#
# Usage: success-boxes-through-the-rule-check.sh <success-boxes-through-the-rule.sh>
set -euo pipefail
source "$(dirname "$0")/injections.sh"
begin_check "$1"
clean() {  # clean <tree>: the rule used, and look-alikes
    local t="$1"
    mkdir -p "$t"/{platform,shared/ui,msgbase,server/console,server/board,mailreader,cleaner,standins/core}
    printf 'Answer success(QWidget* p, const QString& t, const Written& w, const QString& d, const QString& f) {\n    if (w.ok()) return message(p, t, d, Icon::Information);\n}\n' \
        > "$t/shared/ui/Ui.cpp"
    printf 'ui::success(over, title, AddToAddressBook(entry), QStringLiteral("This user has been added."),\n            QStringLiteral("This user could not be added."));\n' \
        > "$t/mailreader/A.cpp"
    printf 'const Written written = Written::from(CreateFileList(r, error), error);\nui::success(owner, title, written,\n            QStringLiteral("BBSFILES.TXT has been created.\\r\\nWould you like to view it?"), f, ui::Buttons::YesNo);\n' \
        > "$t/server/console/B.cpp"
    printf '// ui::information(this, t, QStringLiteral("Message saved."));\nui::error(owner, t, QStringLiteral("The list has not been saved."));\nreturn Written::from(true);\n' \
        > "$t/server/board/C.cpp"
    printf 'ui::information(this, t, QStringLiteral("Please enter a value."));\nerror = QStringLiteral("The user has been deleted from another node");\n' \
        > "$t/mailreader/D.cpp"
}
clean "$tree/clean"
expect_clean "$check" "$tree/clean"
injected=('mailreader/I1.cpp:        ui::information(over, title, QStringLiteral("This user has been added."));'
          'server/console/I2.cpp:    ui::information(owner, QStringLiteral("ZELK - NEWS.LST Creation"),
                    QStringLiteral("NEWS.LST has been created in the ZELK directory."));'
          'mailreader/I3.cpp:ui::message(parent, t, QStringLiteral("Message saved."), ui::Icon::Information);'
          'server/core/I4.cpp:ui::information(owner_, title, QStringLiteral("Automatic Node Setup Has Finished."));'
          'server/console/I5.cpp:if (!ui::question(owner, title, QStringLiteral("BBSFILES.TXT has been created.\r\nView it?"), ui::Answer::Yes))'
          'server/console/I6.cpp:ui::success(owner, title, Written::from(true), QStringLiteral("Done."), QString());'
          'server/users/I7.h:inline void told(QWidget* w) { ui::warning(w, t, QStringLiteral("The users were purged successfully.")); }')
clean "$tree/all"
expect_each_caught "$check" "$tree/all" "success boxes made around the rule" ':[0-9]*: ' "${injected[@]}"
echo "Every success box made around the rule is caught."
