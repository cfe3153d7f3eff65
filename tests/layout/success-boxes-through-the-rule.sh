#!/bin/bash
# A success message follows only a checked write: every box that says work
# was done is made by ui::success of shared/ui/Ui.h, which shows it only for
# a Written that holds (and tells the failure otherwise). The check names
# every line of the programs' sources, comments left out, that makes a box
# (ui::information, ui::message, ui::question, ui::warning, ui::error)
# whose statement speaks of work done ("has been created", "have been
# reset", "Message saved.", "Has Finished", "sent to printer",
# "successfully"), and every ui::success statement that claims a success
# outright (Written::from(true)) instead of handing on a write's answer.
#
# Usage: success-boxes-through-the-rule.sh <source tree>
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/program-sources.sh"
check_sources "$1" 'shared/ui/Ui.cpp' \
    "Success messages made around ui::success:" \
    "Every success box goes through ui::success (%d sources)." '
    $box = $file if $bare =~ /\bui::(?:information|message|question|warning|error)\s*\(/;
    $told = $file if $bare =~ /\bui::success\s*\(/;
    push @why, "a success box made around ui::success"
        if defined $box && $box eq $file
           && $code =~ /\b(?:has|have) been (?!\w+ing\b)|(?<!be )(?<!been )\bsaved\.|\bhas finished\b|\bsent to (?:the )?printer\b|\bsuccessfully\b/i;
    push @why, "a success claimed without a checked write"
        if defined $told && $told eq $file && $bare =~ /\bWritten::from\s*\(\s*true\s*\)/;
    if ($bare =~ /;\s*(?:\}\s*)?$/) { undef $box; undef $told; }
'
