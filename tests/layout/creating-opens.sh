#!/bin/bash
# Every file the programs make comes into being by the one creation rule of
# the platform layer (plat::openFile, plat::posix::openFile and the msgbase
# descriptor over it, with the exclusive open of a base that hands it its
# flags, plat::writeFileAtomic, plat::copyToNewFile,
# plat::posix::makeChannel, plat::makeFolder): no source file outside that
# rule's own code opens, copies or makes a file or folder in a way that can
# create it. A file the programs make whole at a name of their own is made
# anew there (plat::posix::makeOwnFile, makeHeldTemporary, the atomic
# writer; one that grows from run to run by plat::posix::openOwnFile): never emptied where it stands (O_CREAT with O_TRUNC writes what
# a link at the name leads to), and a temporary of ours never opened by
# name for writing outside the rule. A name of ours (a temporary, a copy's
# mark, a kept file, the window registry's files, a base's pack and saved
# files, and whatever variable or file object a line gives one of them) is
# never opened by a creating open that takes what stands there (O_CREAT
# without O_EXCL or O_NOFOLLOW, a QFile opened for writing, an append that
# makes its file), nor replaced whole as a sysop's file is (writeFileAtomic
# without plat::ownFile): those follow a link at the name and write what it
# leads to. Only the command interpreter and the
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
    # A name of ours, in this file: what the makers of our names give (a
    # temporary, a copy'"'"'s mark, a kept file, the window registry'"'"'s files,
    # a base'"'"'s files of ours), a text with our mark, and every variable or
    # file object given one of them.
    if (!defined $ownIn || $ownIn ne $file) { $ownIn = $file; %own = (); }
    $ownSource = qr{\b(?:temporaryPath|temporaryName|ownCopyMark|keptName|screenFile|windowRegistryDir|regPath)\s*\(|(?:\.|->)(?:newDat|newBin|newQsc|savedDat|savedBin)\b(?!\s*\()|"[^"]*~zk32~};
    $named = sub { my ($line) = @_; return 1 if $line =~ $ownSource; for my $v (keys %own) { return 1 if $line =~ /\b\Q$v\E\b/ } 0 };
    # Creating opens that take whatever stands at the name (a link followed,
    # a stranger'"'"'s file added to): the board'"'"'s own data files only.
    $follows = $bare =~ /\bO_CREAT\b/ && $bare !~ /\bO_(?:EXCL|NOFOLLOW)\b/
            || $bare =~ /(?:\bopenFile\s*\(|(?:\.|->)open\s*\()[^;]*\b(?:WriteOnly|ReadWrite|Append)\b/ && $bare !~ /\bExistingOnly\b/
            || $bare =~ /\b(?:appendToFile|appendWhole)\s*\(/;
    push @why, "a name of ours opened by an open that takes what stands there (makeOwnFile, openOwnFile, makeHeldTemporary, plat::ownFile)"
        if $follows && $named->($code);
    push @why, "a name of ours replaced as a sysop'"'"'s file, a link followed (plat::ownFile)"
        if $bare =~ /\bwriteFileAtomic\s*\(/ && $bare !~ /\bownFile\s*\(/ && $named->($code);
    $own{$1} = 1 if $code =~ /\b(\w+)\s*=\s*(?!=)[^;]*$ownSource/ || $code =~ /\b(?:QString|std::string|QFile)\s+(\w+)\s*[({][^;]*$ownSource/;
    $own{$1} = 1 if $code =~ /\b(?:QFile|QString|std::string)\s+(\w+)\s*[({]\s*(\w+)/ && $own{$2};
'
