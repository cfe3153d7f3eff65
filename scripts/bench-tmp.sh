# Sourced by the benchmarks that make boards: the boards go to BENCH_TMP
# when it is set, else to the temporary folder (TMPDIR, else /tmp). TMPDIR
# is pointed there too, so that the test binaries and programs a benchmark
# starts make their boards in the same folder. A BENCH_TMP that is no
# folder is refused before anything is built.
if [ -n "${BENCH_TMP:-}" ]; then
    if [ ! -d "$BENCH_TMP" ]; then
        echo "$(basename "$0"): BENCH_TMP=$BENCH_TMP is no folder." >&2
        exit 1
    fi
    export TMPDIR=$BENCH_TMP
fi
bench_tmp=${TMPDIR:-/tmp}
