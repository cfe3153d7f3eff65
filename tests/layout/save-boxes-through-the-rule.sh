#!/bin/bash
# A save the system refuses is told in one box, made by one rule:
# forms::reportSaveFailed / forms::showSaveFailed of server/forms/ConfigDialog.h,
# whose box names the file in the board's form and the system's reason, under
# the editor's headline. The check names every line of the server's sources,
# comments left out, that makes such a box around the rule: a message box
# (ui::error, ui::message, ui::information, ui::warning) whose statement
# speaks of a save or write that failed. And it names every text of the
# programs that sends the sysop to the error log for the reason instead of
# giving it ("Z32ERROR.LOG holds the reason", "see the log").
#
# Usage: save-boxes-through-the-rule.sh <source tree>
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/program-sources.sh"
check_sources "$1" 'server/forms/ConfigDialog.cpp' \
    "Save boxes made around forms::reportSaveFailed, or reasons left to the log:" \
    "Every save box goes through forms::reportSaveFailed (%d sources)." '
    if ($file =~ m{^server/}) {
        $box = $file if $bare =~ /\bui::(?:error|message|information|warning)\s*\(/;
        push @why, "a save box made around forms::reportSaveFailed"
            if defined $box && $box eq $file
               && $code =~ /(?:could|was|were|has|have) not (?:been |be )?saved|could not (?:all )?be written|error saving|closing editor/i;
        undef $box if $bare =~ /;\s*(?:\}\s*)?$/;
    }
    push @why, "the reason left to the error log"
        if $code =~ /holds the reason|see the (?:error )?log|Z32ERROR\.LOG (?:has|holds|says)/i;
'
