#!/bin/bash
# Every report of a failed file operation names the file and the system's
# reason in one line, said one way: plat::fileFault's "<what> <file>:
# <reason>" (or the rule of who may change a file's refusal, which names
# both). The check reads each line of the programs' sources, comments left
# out, and names every line that makes a report of a reason alone (a
# system's or Qt's error text taken as the whole error, or logged as it is)
# or builds a "Cannot <do> <file>: <reason>" text by hand, or tells a path
# that cannot be mapped by its reason alone ("Path not found: " + why), or
# names a file by its bare name (QFileInfo(host).fileName()) where the
# board's form of its path (C:\DB\EMAIL.~zk32~PKA) says where it lies, or
# puts a host path (a variable so named) into a report as it is, where its
# board's form (plat::boardPath, which fileFault applies) is what the sysop
# knows.
#
# Usage: file-faults-named.sh <source tree>
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/program-sources.sh"
# The formatter itself.
check_sources "$1" 'platform/FileFault.cpp' \
    "Reports of a failed file operation without their file, or not said the one way:" \
    "Every report of a failed file operation names its file and reason the one way (%d sources)." '
    my $reason = qr/(?:\b\w+(?:\.|->)errorString|\bsysError|\bstrerror|\bsystemReason)\s*\(/;
    push @why, "a reason alone taken as the error"
        if $bare =~ /\b(?:error|failure)\s*=\s*(?:[\w:]+::)?(?:QString::fromLocal8Bit\s*\(\s*)?(?:std::)?$reason[^;]*\)\s*;/
        && $bare !~ /\bfileFault\s*\(/;
    push @why, "a reason alone logged"
        if $bare =~ /\b(?:ErrorLog|log\w*|once)\s*\((?:[^;]*,)?\s*(?:[\w:]+::)?$reason[^;]*\)\s*\)\s*;/
        && $bare !~ /\bfileFault\s*\(/;
    push @why, "a reason alone logged"
        if $code =~ /\b(?:ErrorLog|log\w*|once|fail)\s*\((?:[^;]*,)?\s*QStringLiteral\("(?:File not found|Path not found|Permission denied|Operation not permitted|Disk full|Path\/File access error)"\)\s*\)/
        && $code !~ /\bReadFault::/ && $code !~ /\bfileFault\s*\(/;
    push @why, "a path that cannot be mapped told without its file (plat::pathFault)"
        if $code =~ /QStringLiteral\("Path not found: "\)\s*\+/;
    push @why, "a failure text built by hand"
        if $code =~ /QStringLiteral\("Cannot (?:read|write|open|create|delete|remove|rename|copy|move|lock|append|replace|extend|rotate|keep)\b[^"]*"\)\s*\+/;
    push @why, "a file named by its bare name, not as the board names it"
        if $bare =~ /\bfileFault\s*\([^;]*\bQFileInfo\s*\([^()]*\)\s*\.\s*fileName\s*\(\)/;
    my $host = qr/\b(?!\w*[hH]ost[nN]ame)\w*(?:[hH]ost)\w*\b(?!\s*\()/;
    push @why, "a host path told as it is, not in the board'"'"'s form (plat::boardPath)"
        if ($bare =~ /\b(?:error|why|failure|said|reason)\s*\+?=/ ||
            $bare =~ /\b(?:ErrorLog|fail\w*|tell\w*|log\w*|ui::(?:message|error|warning|information))\s*\(/)
        && ($bare =~ /""\s*\)?\s*\+\s*$host/ || $bare =~ /\.arg\(\s*$host\s*[,)]/)
        && $bare !~ /\bboardPath\s*\(/;
'
