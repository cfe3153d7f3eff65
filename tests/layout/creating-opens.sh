#!/bin/bash
# Every file the programs make comes into being by the one creation rule of
# the platform layer (plat::openFile, plat::posix::openFile and the msgbase
# descriptor over it, with the exclusive open of a base that hands it its
# flags, plat::writeFileAtomic, plat::copyToNewFile,
# plat::posix::makeChannel, plat::makeFolder): no source file outside that
# rule's own code opens, copies or makes a file or folder in a way that can
# create it. A file the programs make whole at a name of their own is made
# anew there (plat::posix::makeOwnFile, makeHeldTemporary, the atomic
# writer): never emptied where it stands (O_CREAT with O_TRUNC writes what
# a link at the name leads to), and a temporary of ours never opened by
# name for writing outside the rule. Only the command interpreter and the
# stand-ins (standins/) write the files their commands name as the system
# they stand in for does, a link followed. The check reads each line of the
# programs' sources, comments left out, and names every line that does.
#
# Usage: creating-opens.sh <source tree>
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/program-sources.sh"
# The rule's own code: the one place that creates by the system's calls.
check_sources "$1" 'platform/posix/AtomicFile.cpp' \
    "Files made around the creation rule:" \
    "Every file and folder the programs make goes through the creation rule (%d sources)." '
    push @why, "fopen for writing" if $code =~ /\b(?:fopen|freopen|fopen64)\s*\([^;]*"[^"]*[wa+][^"]*"/;
    push @why, "O_CREAT outside openFile" if $bare =~ /\bO_(?:CREAT|TMPFILE)\b/ && $bare !~ /\bopenFile\s*\(|\bFd\s+\w+\s*\(|\bFd\s*\(|\bopenExclusive\s*\(|&\s*O_CREAT\s*\)/;
    push @why, "a creating system call" if $bare =~ /\b(?:creat|creat64|mkstemp|mkostemp|mkstemps|mkostemps|mkdtemp|mkfifo|mkfifoat|mknod|mknodat|tmpfile|tmpnam|mkdir|mkdirat)\s*\(/;
    push @why, "an open of the system whose flags are not shown" if $bare =~ /(?<![\w.>])::open(?:64|at)?\s*\(/ && $bare !~ /\bO_(?:RDONLY|WRONLY|RDWR)\b/;
    push @why, "a QFile opened for writing outside plat::openFile" if $bare =~ /(?:\.|->|::)open\s*\([^;]*\b(?:WriteOnly|ReadWrite|Append|NewOnly|Truncate)\b/ && $bare !~ /\bopenFile\s*\(/;
    push @why, "a creating class" if $bare =~ /\b(?:QSaveFile|QTemporaryFile|QTemporaryDir|QLockFile|ofstream|fstream|basic_ofstream|basic_fstream|filebuf)\b/;
    push @why, "a copy that makes its file" if $bare =~ /\bQFile::copy\s*\(|\bcopy_file\s*\(|\bfilesystem::copy\w*\s*\(|\bfs::copy\w*\s*\(/;
    push @why, "a file emptied where it stands (O_TRUNC with O_CREAT writes through a link)" if $bare =~ /\bO_CREAT\b/ && $bare =~ /\bO_TRUNC\b/ && $file !~ m{^standins/};
    push @why, "a temporary of ours opened by name outside the rule" if $bare =~ /\b(?:temporaryPath|temporaryName)\s*\(/ && $bare =~ /\bO_(?:CREAT|WRONLY|RDWR)\b|\bWriteOnly\b|\bReadWrite\b/;
    push @why, "a folder made outside plat::makeFolder" if $bare =~ /\b(?:mkpath|mkdir|create_director(?:y|ies))\s*\(/ && $bare !~ /\bmakeFolder\s*\(/;
'
