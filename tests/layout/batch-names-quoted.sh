#!/bin/bash
# A name from the board's folders reaches a generated batch line only quoted:
# the server's batch lines (BatchText's patterns) carry no batch parameter
# (%1, %~nx1) and no FOR variable (%%T, %%~nxT) outside double quotes, where
# the interpreter would read a character of the name as a command's end, a
# redirect or a join ("POLL&.NET"). A name the server found goes in as
# "{name}"; a FOR variable is declared bare ("FOR %%T IN"). The check reads
# each line of code of the programs' sources, comments left out, and names
# every pattern that does.
#
# Usage: batch-names-quoted.sh <source tree>
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/program-sources.sh"
check_sources "$1" '' \
    "Batch lines that carry a name from a folder unquoted:" \
    "Every name in a generated batch line is quoted (%d sources read)." '
    if ($file =~ m{^server/}) {
        while ($code =~ /\bline\s*\(\s*u"((?:[^"\\]|\\.)*)"/g) {
            my $pattern = $1;
            # A FOR /L variable counts: it holds a number, never a name.
            my %counted = map { $_ => 1 } ($pattern =~ /FOR\s+\/L\s+(%%[A-Za-z])\b/gi);
            while ($pattern =~ /(%%~?[A-Za-z]+|%~?[A-Za-z]*[0-9*])/g) {
                my ($what, $at) = ($1, $-[0]);
                next if substr($pattern, $at + length($what)) =~ /^ IN\b/;
                next if $counted{$what};
                # Inside double quotes: an odd number of them stand before it.
                my $before = substr($pattern, 0, $at);
                my $quotes = () = $before =~ /\\"/g;
                next if $quotes % 2;
                push @why, "$what unquoted";
            }
        }
    }
'
