#!/bin/bash
# Shared by the layout checks that read the programs' own sources (sourced).
#
# program_sources <tree> <exempt>...: fills `files` with the sources below
#   the programs' folders of <tree> (names relative to it, the working folder
#   then), but the exempt ones; fails when there are none.
# code_lines: prints every line of code of "${files[@]}" as
#   "<file><TAB><line number><TAB><code>", comments left out and strings kept
#   whole; a line that holds nothing but a comment is not printed.
# check_sources <tree> <exempt> <heading> <passed> <rules>: the check of
#   every line of code of the programs' sources (but the exempt file's)
#   against <rules>, perl that sees the line as $code, with its strings
#   emptied as $bare, and pushes onto @why what is wrong with it. Prints
#   <heading> and a line "<file>:<n>: <why>: <code>" for each line found and
#   fails, or prints <passed> (its %d the number of sources read).
# The one reader of the sources' code lines, CodeLines.pm beside this file.
layout_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

program_sources() {
    local root="$1" f
    shift
    cd "$root"
    files=()
    while IFS= read -r f; do
        local skip=0 e
        for e in "$@"; do [ "$f" = "$e" ] && skip=1; done
        ((skip)) || files+=("$f")
    done < <(perl -I"$layout_dir" -MCodeLines -e 'print "$_\n" for CodeLines::sources(".")')
    ((${#files[@]})) || { echo "no sources below $root"; return 1; }
}

code_lines() {
    perl -I"$layout_dir" -MCodeLines -e '
        CodeLines::each_line(".", sub { my ($file, $n, $code) = @_; print "$file\t$n\t$code\n" if $code =~ /\S/ }, @ARGV)
    ' "${files[@]}"
}

check_sources() {
    local tree="$1" exempt="$2" heading="$3" passed="$4" rules="$5" report
    program_sources "$tree" "$exempt"
    report=$(code_lines | perl -ne '
    chomp;
    ($file, $n, $code) = split /\t/, $_, 3;
    $bare = $code;
    $bare =~ s{"(?:[^"\\]|\\.)*"}{""}g;
    @why = ();
    '"$rules"'
    print "$file:$n: ", join("; ", @why), ": ", $code =~ s/^\s+//r, "\n" if @why;
')
    if [ -n "$report" ]; then
        echo "$heading"
        printf '%s\n' "$report"
        return 1
    fi
    # shellcheck disable=SC2059
    printf "$passed\n" "${#files[@]}"
}
