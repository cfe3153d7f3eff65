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
perl -I"$(dirname "$0")" -MCodeLines -e '
  my $root = shift;
  my @files = CodeLines::sources($root);
  @files or die "no sources below $root\n";
  my @report;
  CodeLines::each_line($root, sub {
    my ($file, $n, $code) = @_;
    (my $bare = $code) =~ s{"(?:[^"\\]|\\.)*"}{""}g;
    # A split (of Qt, of the standard library or of our own) whose
    # separator names a line end: a character, a text or a pattern with \r
    # or \n (or \x0a, \x0d) in it, QChar::LineFeed or CarriageReturn, or a
    # character 10 or 13.
    my $call = qr/\b(?:split|splitRef|tokenize|sregex_token_iterator)\s*\(/;
    push @report, "$file:$n: a split at a line end by hand: " . ($code =~ s/^\s+//r)
        if $bare =~ $call && $code =~ /$call(?:[^;]*?)(?:\\[rn]|\\x0*[aAdD]\b|\bQChar::(?:LineFeed|CarriageReturn)\b|\b(?:QChar|QLatin1Char|char)\s*\(\s*(?:10|13)\s*\))/;
  }, @files);
  if (@report) {
    print "Texts split into lines around the one splitter:\n", map { "$_\n" } @report;
    exit 1;
  }
  print "Every text is split into lines by the one splitter (", scalar(@files), " sources).\n";
' "$root"
