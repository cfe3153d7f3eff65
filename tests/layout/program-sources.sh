#!/bin/bash
# Shared by the layout checks that read the programs' own sources (sourced).
#
# program_sources <tree> <exempt>...: fills `files` with the sources below
#   the programs' folders of <tree> (names relative to it, the working folder
#   then), but the exempt ones; fails when there are none.
# code_lines: prints every line of code of "${files[@]}" as
#   "<file><TAB><line number><TAB><code>", comments left out and strings kept
#   whole; a line that holds nothing but a comment is not printed.
program_sources() {
    local root="$1" folder f
    shift
    cd "$root"
    files=()
    for folder in platform shared msgbase server mailreader cleaner standins; do
        [ -d "$folder" ] || continue
        while IFS= read -r f; do
            local skip=0 e
            for e in "$@"; do [ "$f" = "$e" ] && skip=1; done
            ((skip)) || files+=("$f")
        done < <(find "$folder" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.hpp' \) | sort)
    done
    ((${#files[@]})) || { echo "no sources below $root"; return 1; }
}

code_lines() {
    perl -e '
  for $file (@ARGV) {
    open(my $in, "<", $file) or die "$file: $!";
    $block = 0;
    $n = 0;
    while (defined($line = <$in>)) {
    $n++;
    chomp $line;
    # Comments out: a block comment running on, then the strings kept whole
    # while a line comment is cut off.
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
    print "$file\t$n\t$code\n" if $code =~ /\S/;
    }
    close $in;
  }' "${files[@]}"
}
