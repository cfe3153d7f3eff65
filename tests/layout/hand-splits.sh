#!/bin/bash
# Every text is split into lines by the one splitter (plat::splitLines,
# plat::splitLineBytes, plat::posix::eachLine / splitLines), which ends a
# line at CR LF, a lone CR and a lone LF alike: no source file of the
# programs splits a text at a line end of its own choosing (split on "\r\n",
# '\n', QLatin1Char('\n'), a pattern naming \r or \n, ...). The check reads
# each line of the programs' sources, comments left out, and names every
# line that does.
#
# Usage: hand-splits.sh <source tree>
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/program-sources.sh"
check_sources "$1" '' \
    "Texts split into lines around the one splitter:" \
    "Every text is split into lines by the one splitter (%d sources)." '
    # A split (of Qt, of the standard library or of our own) whose
    # separator names a line end: a character, a text or a pattern with \r
    # or \n (or \x0a, \x0d) in it, QChar::LineFeed or CarriageReturn, or a
    # character 10 or 13.
    my $call = qr/\b(?:split|splitRef|tokenize|sregex_token_iterator)\s*\(/;
    push @why, "a split at a line end by hand"
        if $bare =~ $call && $code =~ /$call(?:[^;]*?)(?:\\[rn]|\\x0*[aAdD]\b|\bQChar::(?:LineFeed|CarriageReturn)\b|\b(?:QChar|QLatin1Char|char)\s*\(\s*(?:10|13)\s*\))/;
'
