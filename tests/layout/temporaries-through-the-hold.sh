#!/bin/bash
# A running program's temporary is never taken from it: every removal of a
# temporary of ours goes through plat::removeTemporary, which takes its
# maker's hold without waiting and leaves a held file alone. The check reads
# the programs' sources (comments left out) and names every line that
# removes a temporary of ours by the plain removal (plat::removeFile,
# posix::removeFile, removeMatching): a line whose removal is given a
# temporary's name (plat::temporaryPath, temporaryName, keptPath, keptName,
# holdPath, recordPath, a base's newDat, newBin, newQsc or append), a name
# held in a variable made from one, a name a function gives that returns
# one, or a name told ours by our mark (isOwnTemporary,
# isReplacementTemporary, baseOfJobFile) in the same function. The rule's
# own code (platform/AtomicFile.cpp and its posix form) is left out.
#
# Usage: temporaries-through-the-hold.sh <source tree>
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/program-sources.sh"
program_sources "$1" 'platform/posix/AtomicFile.cpp' 'platform/AtomicFile.cpp'
report=$(code_lines | perl -e '
use strict;
use warnings;
my $named = qr/\b(?:temporaryPath|temporaryName|keptPath|keptName|holdPath|recordPath)\s*\(|[.>](?:newDat|newBin|newQsc|append)\b(?!\s*\()/;
my $told = qr/\b(?:isOwnTemporary|isReplacementTemporary|baseOfJobFile)\s*(\((?:[^()]++|(?1))*\))/;
my $removal = qr/(?:\bplat::|\bposix::|(?<![\w.>:]))(?:removeFile|removeMatching)\s*(\((?:[^()]++|(?1))*\))/;
# Each statement whole: a line whose parentheses stay open takes the next
# ones of its file (up to eight), under its own number.
my (@lines, $open);
while (my $l = <STDIN>) {
    chomp $l;
    my ($file, $n, $code) = split /\t/, $l, 3;
    (my $bare = $code) =~ s{"(?:[^"\\]|\\.)*"}{""}g;
    if ($open && $open->[0] eq $file && $open->[4] < 8) {
        $open->[2] .= " " . ($code =~ s/^\s+//r);
        $open->[3] .= " " . ($bare =~ s/^\s+//r);
        $open->[4]++;
    } else {
        push @lines, [$file, $n, $code, $bare, 0];
        $open = $lines[-1];
    }
    my $depth = () = $open->[3] =~ /\(/g;
    $depth -= () = $open->[3] =~ /\)/g;
    $open = undef if $depth <= 0;
}
# A function begins at a line of its own at the left margin.
sub begins { my ($b) = @_; return $b =~ /^[A-Za-z_][\w:<>,&*\s]*?\b([A-Za-z_]\w*)\s*\(/ && $b !~ /^(?:namespace|using|return|typedef|if|for|while|switch)\b/ ? $1 : undef }
# A call`s first argument (its parentheses given).
sub firstArg {
    my ($args) = @_;
    $args = substr($args, 1, -1);
    my $depth = 0; my $first = "";
    for my $c (split //, $args) { $depth++ if $c =~ /[({]/; $depth-- if $c =~ /[)}]/; last if $c eq "," && $depth == 0; $first .= $c; }
    return $first;
}
# The identifiers of a call`s first argument that are no call and no member.
sub firstArgNames {
    my $first = firstArg($_[0]);
    my @names;
    while ($first =~ /(?<![\w.>:])([A-Za-z_]\w*)\b(?!\s*[(:])/g) { push @names, $1 unless $1 =~ /^(?:const|auto|QString|QStringLiteral|QLatin1String)$/; }
    return @names;
}
# What a line binds to a temporary`s name: a variable given one (by =, an
# initialiser or <<), a loop`s variable over such names, and the names a
# test of our mark tells. A member (name_) is bound for its whole file, any
# other name for its function.
sub binds {
    my ($b, $temp, $bound, $file) = @_;
    my @names;
    while ($b =~ /$told/g) { push @names, firstArgNames($1); }
    push @names, $1 if $b =~ /\bfor\s*\([^:;]*?\b([A-Za-z_]\w*)\s*:\s*(.*)\)/ && $temp->($2);
    push @names, $1 if $b =~ /\b([A-Za-z_]\w*)\s*(?:=(?!=)|\{|<<)\s*(.*)$/ && $temp->($2);
    $bound->{/_$/ ? "$file\t$_" : $_} = 1 for @names;
}
sub boundIn {
    my ($s, $bound, $file) = @_;
    for my $k (keys %$bound) {
        my ($f, $name) = $k =~ /\t/ ? split(/\t/, $k) : ($file, $k);
        return 1 if $f eq $file && $s =~ /\b\Q$name\E\b/;
    }
    return 0;
}
# Functions that give a temporary`s name (their return), and functions that
# remove a name they are given by the plain removal, to a fixed point.
my (%makers, %removers, %members);
for my $round (1 .. 4) {
    my ($fn, @params, %bound) = (undef);
    for (@lines) {
        my ($file, $n, $code, $b) = @$_;
        if (defined(my $f = begins($b))) {
            $fn = $f;
            %bound = map { $_ => 1 } grep { /\t/ } keys %bound;
            @params = $b =~ /\b([A-Za-z_]\w*)\s*(?=[,)])/g;
        }
        my $mk = %makers ? join("|", map { quotemeta } keys %makers) : "(?!)";
        my $temp = sub { my ($s) = @_; return $s =~ $named || $s =~ /\b(?:$mk)\s*\(/ || boundIn($s, \%bound, $file) };
        binds($b, $temp, \%bound, $file);
        $makers{$fn} = 1 if defined $fn && $b =~ /\breturn\b(.*)$/ && $temp->($1);
        if (defined $fn && $fn !~ /^(?:removeFile|removeMatching)$/) {
            while ($b =~ /$removal/g) {
                my $first = firstArg($1);
                $removers{$fn} = 1 if grep { $first =~ /\b\Q$_\E\b/ } @params;
            }
        }
    }
}
my $mk = %makers ? join("|", map { quotemeta } keys %makers) : "(?!)";
my $rm = join("|", "removeFile", "removeMatching", map { quotemeta } keys %removers);
my $anyRemoval = qr/(?:\bplat::|\bposix::|(?<![\w.>:]))(?:$rm)\s*(\((?:[^()]++|(?1))*\))/;
# Each function whole: what it binds anywhere in it (a list filled after the
# lambda that empties it), then its removals.
my (@groups, %bound);
for (@lines) {
    push @groups, [] if !@groups || defined(begins($_->[3]));
    push @{$groups[-1]}, $_;
}
for my $group (@groups) {
    %bound = map { $_ => 1 } grep { /\t/ } keys %bound;
    for my $round (1 .. 3) {
        for (@$group) {
            my ($file, $n, $code, $b) = @$_;
            my $temp = sub { my ($s) = @_; return $s =~ $named || $s =~ /\b(?:$mk)\s*\(/ || boundIn($s, \%bound, $file) };
            binds($b, $temp, \%bound, $file);
        }
    }
    for (@$group) {
        my ($file, $n, $code, $b) = @$_;
        my $temp = sub { my ($s) = @_; return $s =~ $named || $s =~ /\b(?:$mk)\s*\(/ || boundIn($s, \%bound, $file) };
        next if defined(begins($b)) && $b !~ /;/;
        while ($b =~ /$anyRemoval/g) {
            my $args = $1;
            my $pred = $args =~ /\b(?:isOwnTemporary|isReplacementTemporary|baseOfJobFile)\b/;
            if ($temp->(firstArg($args)) || $pred) {
                print "$file:$n: a temporary of ours removed around its hold (plat::removeTemporary): ", $code =~ s/^\s+//r, "\n";
                last;
            }
        }
    }
}
')
if [ -n "$report" ]; then
    echo "Temporaries of ours removed around the hold of a running program:"
    printf '%s\n' "$report"
    exit 1
fi
echo "Every removal of a temporary of ours takes its hold first (${#files[@]} sources)."
