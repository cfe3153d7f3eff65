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
root="$1"
cd "$root"
files=()
for folder in platform shared msgbase server mailreader cleaner standins; do
    [ -d "$folder" ] || continue
    while IFS= read -r f; do files+=("$f"); done \
        < <(find "$folder" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.hpp' \) | sort)
done
((${#files[@]})) || { echo "no sources below $root"; exit 1; }
report=$(perl -e '
  for $file (@ARGV) {
    open(my $in, "<", $file) or die "$file: $!";
    $block = 0;
    $n = 0;
    while (defined($line = <$in>)) {
    $n++;
    chomp $line;
    if ($block) { if ($line =~ s{^.*?\*/}{}) { $block = 0 } else { next } }
    $code = "";
    while (length $line) {
        if ($line =~ s{^("(?:[^"\\]|\\.)*")}{}) { $code .= $1; next }
        if ($line =~ s{^(\x27(?:[^\x27\\]|\\.)*\x27)}{}) { $code .= $1; next }
        if ($line =~ m{^//}) { last }
        if ($line =~ s{^/\*}{}) {
            if ($line =~ s{^.*?\*/}{}) { next }
            $block = 1; last;
        }
        $line =~ s{^(.)}{}s; $code .= $1;
    }
    # A split (of Qt, of the standard library or of our own) whose
    # separator names a line end: a character, a text or a pattern with \r
    # or \n (or \x0a, \x0d) in it, QChar::LineFeed or CarriageReturn, or a
    # character 10 or 13.
    $bare = $code;
    $bare =~ s{"(?:[^"\\]|\\.)*"}{""}g;
    print "$file:$n: a split at a line end by hand: ", $code =~ s/^\s+//r, "\n"
        if $bare =~ /\b(?:split|splitRef|tokenize|sregex_token_iterator)\s*\(/ && $code =~ /\b(?:split|splitRef|tokenize|sregex_token_iterator)\s*\((?:[^;]*?)(?:\\[rn]|\\x0*[aAdD]\b|\bQChar::(?:LineFeed|CarriageReturn)\b|\b(?:QChar|QLatin1Char|char)\s*\(\s*(?:10|13)\s*\))/;
    }
    close $in;
  }' "${files[@]}")
if [ -n "$report" ]; then
    echo "Texts split into lines around the one splitter:"
    printf '%s\n' "$report"
    exit 1
fi
echo "Every text is split into lines by the one splitter (${#files[@]} sources)."
