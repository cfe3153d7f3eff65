# The programs' sources line by line as the compiler sees their code: each
# line with its comments left out (a block comment running on over lines
# too) and its texts and characters kept whole, for the layout checks that
# judge what the code of a line does.
package CodeLines;
use strict;
use warnings;
use File::Find;

# The programs' source files below the tree `root`, in order, as paths
# relative to it.
sub sources {
    my ($root) = @_;
    my @files;
    for my $folder (qw(platform shared msgbase server mailreader cleaner standins)) {
        next unless -d "$root/$folder";
        find({no_chdir => 1, wanted => sub {
            push @files, substr($File::Find::name, length($root) + 1) if -f && /\.(?:cpp|h|c|hpp)$/;
        }}, "$root/$folder");
    }
    return sort @files;
}

# Hands `take` each line's file, number and code, in turn.
sub each_line {
    my ($root, $take, @files) = @_;
    for my $file (@files) {
        open(my $in, "<", "$root/$file") or die "$file: $!";
        my ($block, $n) = (0, 0);
        while (defined(my $line = <$in>)) {
            $n++;
            chomp $line;
            if ($block) { if ($line =~ s{^.*?\*/}{}) { $block = 0 } else { next } }
            my $code = "";
            while (length $line) {
                if ($line =~ s{^("(?:[^"\\]|\\.)*")}{}) { $code .= $1; next }
                if ($line =~ s{^('(?:[^'\\]|\\.)*')}{}) { $code .= $1; next }
                last if $line =~ m{^//};
                if ($line =~ s{^/\*}{}) {
                    next if $line =~ s{^.*?\*/}{};
                    $block = 1;
                    last;
                }
                $line =~ s{^(.)}{}s;
                $code .= $1;
            }
            $take->($file, $n, $code);
        }
        close $in;
    }
}

1;
