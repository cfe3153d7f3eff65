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
root="$1"
source "$(cd "$(dirname "$0")" && pwd)/program-sources.sh"
# The rule's own code: the one place that removes and renames by the system's calls.
program_sources "$root" 'platform/posix/AtomicFile.cpp'
report=$(code_lines | perl -ne '
    chomp;
    ($file, $n, $code) = split /\t/, $_, 3;
    $bare = $code;
    $bare =~ s{"(?:[^"\\]|\\.)*"}{""}g;
    @why = ();
    push @why, "a QFile removed" if $bare =~ /\bQFile::remove\s*\(|(?:\.|->)remove\s*\(\s*\)/;
    push @why, "a QFile renamed" if $bare =~ /\bQFile::rename\s*\(|(?:\.|->)rename\s*\(/;
    push @why, "a QDir removal" if $bare =~ /\bQDir\b.*(?:\.|->|::)(?:remove|rmdir|rmpath)\s*\(|\bremoveRecursively\s*\(/;
    push @why, "a file moved to the trash" if $bare =~ /\bmoveToTrash\s*\(/;
    push @why, "a removal or rename of the system" if $bare =~ /(?:^|[^\w.>:])(?:std::|::)?(?:unlink|unlinkat|rmdir|rename|renameat|renameat2)\s*\(/;
    push @why, "a removal of the C library" if $bare =~ /(?:^|[^\w.>:])(?:std::|::)remove\s*\((?![^;]*\bbegin\s*\()/;
    push @why, "a removal or rename of the file system library" if $bare =~ /\b(?:filesystem|fs)::(?:remove|remove_all|rename)\s*\(/;
    print "$file:$n: ", join("; ", @why), ": ", $code =~ s/^\s+//r, "\n" if @why;
')
if [ -n "$report" ]; then
    echo "Files removed or renamed around the rule of who may change a file:"
    printf '%s\n' "$report"
    exit 1
fi
echo "Every file the programs remove or rename goes through the rule of who may change a file (${#files[@]} sources)."
