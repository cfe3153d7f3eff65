#!/bin/bash
# Every file the programs remove or rename goes through the one rule of who
# may change a file (plat::removeFile, plat::renameFile and their posix
# forms, which ask mayReplace of each file and its folder): no source file
# outside that rule's own code removes, renames or moves a file or folder by
# the system's or Qt's own calls. The check reads each line of the programs'
# sources, comments left out (the same reader as the creation rule's check),
# and names every line that does.
#
# Usage: removals-through-the-rule.sh <source tree>
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/program-sources.sh"
# The rule's own code: the one place that removes and renames by the system's calls.
check_sources "$1" 'platform/posix/AtomicFile.cpp' \
    "Files removed or renamed around the rule of who may change a file:" \
    "Every file the programs remove or rename goes through the rule of who may change a file (%d sources)." '
    push @why, "a QFile removed" if $bare =~ /\bQFile::remove\s*\(|(?:\.|->)remove\s*\(\s*\)/;
    push @why, "a QFile renamed" if $bare =~ /\bQFile::rename\s*\(|(?:\.|->)rename\s*\(/;
    push @why, "a QDir removal" if $bare =~ /\bQDir\b.*(?:\.|->|::)(?:remove|rmdir|rmpath)\s*\(|\bremoveRecursively\s*\(/;
    push @why, "a file moved to the trash" if $bare =~ /\bmoveToTrash\s*\(/;
    push @why, "a removal or rename of the system" if $bare =~ /(?:^|[^\w.>:])(?:std::|::)?(?:unlink|unlinkat|rmdir|rename|renameat|renameat2)\s*\(/;
    push @why, "a removal of the C library" if $bare =~ /(?:^|[^\w.>:])(?:std::|::)remove\s*\((?![^;]*\bbegin\s*\()/;
    push @why, "a removal or rename of the file system library" if $bare =~ /\b(?:filesystem|fs)::(?:remove|remove_all|rename)\s*\(/;
'
