#!/bin/bash
# A finisher acts only on names its record's reader checked: a source that
# reads a job's record (it names jobrec::) makes no path, and removes,
# renames or writes no file, from a text or bytes of its record
# (jobrec::Reader::text, ::bytes) or from a value made of one; the only way
# from a record to a file is jobrec::Reader::name, whose CheckedName holds
# the host path. The check reads the programs' sources (comments left out,
# shared/JobRecord.cpp, the reader itself, exempt), follows in each such
# source the values made of a record's text, and names every line that
# hands one to a call that makes a path or changes a file.
#
# Usage: finishers-through-the-reader.sh <source tree>
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/program-sources.sh"
program_sources "$1" 'shared/JobRecord.cpp'
report=$(code_lines | perl -e '
    my (%lines);
    while (<STDIN>) {
        chomp;
        my ($file, $n, $code) = split /\t/, $_, 3;
        push @{$lines{$file}}, [$n, $code];
    }
    # A text or bytes of a record, asked for by its key.
    my $read = qr/(?:\.|->)\s*(?:text|bytes)\s*\(\s*(?:QStringLiteral|QLatin1String|QString|u"|"|key\b)/;
    # Calls that make a path or change a file.
    my $calls = qr/\b(?:hostPath|hostOf|resolveDosPath|hostPathsIn|dosJoin|dataFile|temporaryPath|removeFile|removeEmptyFolder|renameFile|writeFileAtomic|copyToNewFile|appendToFile|openFile|makeFolder|removeIfFile|moveOver|cutBack|unlink|unlinkat|rename|renameat|rmdir|truncate|QFile|QDir|QFileInfo|QSaveFile)\b\s*(?:::\s*\w+\s*)?\(/;
    for my $file (sort keys %lines) {
        my @l = @{$lines{$file}};
        my @bare = map { my $b = $_->[1]; $b =~ s{"(?:[^"\\]|\\.)*"}{""}g; $b } @l;
        next unless grep { /\bjobrec::/ } @bare;
        # The values made of a record text: a variable declared from one,
        # and one declared from such a variable, to a fixed point (a
        # member set from one is data of the job, not a name).
        my %taint;
        my $type = qr/(?:\b(?:const\s+)?(?:auto|QString|QByteArray|QStringList|std::string|std::optional<[^=;]*>)\s*[&*]?\s*)/;
        my $changed = 1;
        while ($changed) {
            $changed = 0;
            for my $b (@bare) {
                while ($b =~ /$type(\w+)\s*(?:\{|\(|=(?!=))\s*([^;]*)/g) {
                    my ($name, $rhs) = ($1, $2);
                    next if $taint{$name};
                    my $tainted = $rhs =~ $read;
                    for my $t (keys %taint) { $tainted ||= $rhs =~ /(?<![.>])\b\Q$t\E\b/ }
                    if ($tainted) { $taint{$name} = 1; $changed = 1 }
                }
            }
        }
        for my $i (0 .. $#l) {
            my $b = $bare[$i];
            my @why;
            while ($b =~ /$calls/g) {
                my $rest = substr($b, pos($b));
                my $bad = $rest =~ $read;
                for my $t (keys %taint) { $bad ||= $rest =~ /(?<![.>])\b\Q$t\E\b/ }
                if ($bad) { push @why, "a name of its record that did not come through jobrec::Reader::name"; last }
            }
            print "$file:$l[$i][0]: ", join("; ", @why), ": ", $l[$i][1] =~ s/^\s+//r, "\n" if @why;
        }
    }
')
if [ -n "$report" ]; then
    echo "Finishers acting on a name of their record that the reader did not check:"
    printf '%s\n' "$report"
    exit 1
fi
printf "Every finisher acts only on names its record's reader checked (%d sources).\n" "${#files[@]}"
