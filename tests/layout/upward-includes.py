#!/usr/bin/env python3
"""The layers of the tree, and a check of what the compiler reads and what
each library links against them.

Each folder named below is a layer with a rank. A file belongs to the layer
that names its own folder: a row "<folder>/*" names each folder right below
it as a layer of its own with that rank (the stand-in programs, which may
include from the layers below them, never from each other); a row
"<folder>/**" names the folder and every folder below it as one layer. A
folder of the tree that holds sources and that no row names is in no layer,
and fails the check until a row names it: a new folder never takes the rank
of the folder above it.

A file may read files of its own layer and of layers of a lower rank only:
never of a higher one, nor sideways from another layer of the same rank (the
editors do not include each other, the programs do not include each other,
the core reaches the editors and the console only through hooks). A layer
marked noqt reads no Qt header (those parts run without Qt); one marked
nowidgets reads no Qt Widgets header (the message bases serve the cleaner,
which has no window). A file outside the tree may be read only where it is a
header of the compiler, the system or Qt (under the compiler's own include
folders or one the build names as a system folder) or a file the build
generated (in the build folder).

What is read is what the compiler read in the build: every source the build
compiles (compile_commands.json) is judged by Ninja's record of the files
its compilation read (`ninja -t deps`), each path followed through symlinks
to its real folder, against the layer of the source's own real folder; the
record must be there and newer than each file in it. A file of the tree that
no source of its own layer reads (a header only higher layers include, or a
file no compilation reads) is preprocessed on its own with the flags of a
source that reads it (else of one beside it, else of the source that sees
the most include folders) and judged the same way. Sources the build
generated (moc's) are not judged; the headers they read are, by their own
layers. So a header or folder that is a symlink counts as the folder it
points into; a name from a macro, on a continued line, after a comment, or
read through an .inl, .ipp or .hpp counts as the file the compiler opened;
and an include in code the build does not compile (under a condition it
does not take) is not judged.

Each library and program links only libraries of its own layers and lower
ones: a target's layers are those of its sources, and for each link to
another target of the project, every layer of the linked target must be
the same layer as, or of a lower rank than, each layer of the linking one.
The links are CMake's own (cmake/LayerTargets.cmake writes them when the
build is generated).

Usage: upward-includes.py <project root> <build folder> <layer targets file> [<ninja>]
"""
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

# rank  folder              rule
LAYERS = '''
0  platform/posix      noqt
1  platform
1  standins/core       noqt
2  shared
2  standins/common
3  shared/ui
3  msgbase             nowidgets
4  server/core
4  mailreader
4  cleaner
4  server/launcher     noqt
4  standins/*
5  cleaner/window
5  server/forms
5  server/jobs
6  server/board
6  server/users
6  server/databases
6  server/networks
6  server/settings
7  server/console
8  server
9  tests/**
'''

SOURCE_SUFFIXES = ('.c', '.cc', '.cpp', '.cxx', '.c++', '.h', '.hh', '.hpp', '.hxx', '.h++',
                   '.inc', '.inl', '.ipp', '.tpp', '.txx', '.ixx', '.cppm')


class Layers:
    def __init__(self, table):
        self.exact, self.children, self.below = {}, {}, {}
        for row in table.strip().splitlines():
            cols = row.split()
            rank, folder, rule = int(cols[0]), cols[1], (cols[2] if len(cols) > 2 else '')
            if folder.endswith('/**'):
                self.below[folder[:-3]] = (rank, rule)
            elif folder.endswith('/*'):
                self.children[folder[:-2]] = (rank, rule)
            else:
                self.exact[folder] = (rank, rule)

    def of_folder(self, folder):
        """(layer, rank, rule) of a folder of the tree, or None when no row names it."""
        if folder in self.exact:
            return (folder,) + self.exact[folder]
        parent = os.path.dirname(folder)
        if parent in self.children and parent:
            return (folder,) + self.children[parent]
        for top, (rank, rule) in self.below.items():
            if folder == top or folder.startswith(top + '/'):
                return (top, rank, rule)
        return None

    def of_file(self, rel):
        return self.of_folder(os.path.dirname(rel))


def allowed(reader, read):
    """May a file of layer `reader` read one of layer `read`?"""
    return reader[0] == read[0] or read[1] < reader[1]


class Tree:
    """Paths as the check sees them: the tree's own files by their real path
    below the root; the build folder and other build folders (those holding a
    CMakeCache.txt) are not part of the tree."""

    def __init__(self, root, build):
        self.root = os.path.realpath(root)
        self.build = os.path.realpath(build)
        self.builds = [self.build]
        self.folders_with_sources = {}   # folder -> [source files]
        for dirpath, dirnames, filenames in os.walk(self.root):
            if dirpath != self.root and 'CMakeCache.txt' in filenames:
                self.builds.append(os.path.realpath(dirpath))
                dirnames[:] = []
                continue
            dirnames[:] = [d for d in dirnames if d != '.git' and
                           os.path.realpath(os.path.join(dirpath, d)) != self.build]
            sources = [f for f in filenames if f.endswith(SOURCE_SUFFIXES)]
            if sources:
                rel = os.path.relpath(dirpath, self.root)
                rel = '' if rel == '.' else rel
                self.folders_with_sources[rel] = [os.path.normpath(os.path.join(rel, f)) for f in sorted(sources)]
        self._real = {}
        self._mtime = {}

    def real(self, path, cwd):
        key = (path, cwd)
        if key not in self._real:
            self._real[key] = os.path.realpath(os.path.join(cwd, path))
        return self._real[key]

    def mtime(self, real):
        if real not in self._mtime:
            self._mtime[real] = os.stat(real).st_mtime_ns if os.path.exists(real) else 0
        return self._mtime[real]

    def generated(self, real):
        return any(real == b or real.startswith(b + '/') for b in self.builds)

    def rel(self, real):
        """The path below the root of a real path of the tree, else None."""
        if self.generated(real) or not real.startswith(self.root + '/'):
            return None
        return real[len(self.root) + 1:]


def parse_make_deps(text):
    """The files of a make-style dependency list (first the target's own source)."""
    text = text.replace('\\\n', ' ')
    _, _, rest = text.partition(': ')
    files, cur, i = [], '', 0
    while i < len(rest):
        c = rest[i]
        if c == '\\' and i + 1 < len(rest) and rest[i + 1] in ' #':
            cur += rest[i + 1]
            i += 2
            continue
        if c.isspace():
            if cur:
                files.append(cur)
            cur = ''
        else:
            cur += c
        i += 1
    if cur:
        files.append(cur)
    return files


def ninja_deps(build, ninja):
    """{output: (valid, [files read])} from Ninja's dependency log."""
    out = subprocess.run([ninja, '-C', build, '-t', 'deps'], capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f'ninja -t deps failed in {build}: {out.stderr.strip()}')
    records, cur = {}, None
    for line in out.stdout.splitlines():
        if not line.strip():
            continue
        if line.startswith((' ', '\t')):
            records[cur][1].append(line.strip())
        else:
            m = re.match(r'^(.*): #deps \d+, deps mtime \d+ \((\w+)\)$', line)
            if not m:
                sys.exit(f'unreadable line of ninja -t deps: {line}')
            cur = os.path.normpath(m.group(1))
            records[cur] = (m.group(2) == 'VALID', [])
    return records


class Command:
    """A compilation of compile_commands.json, taken apart."""

    def __init__(self, entry):
        self.cwd = entry['directory']
        args = entry['arguments'] if 'arguments' in entry else shlex.split(entry['command'])
        self.file = os.path.realpath(os.path.join(self.cwd, entry['file']))
        self.output = None
        self.flags = []   # everything but -o <out>, -c and the source
        i = 0
        while i < len(args):
            a = args[i]
            if a == '-o':
                self.output = args[i + 1]
                i += 2
                continue
            if a == '-c' or (i > 0 and os.path.realpath(os.path.join(self.cwd, a)) == self.file):
                i += 1
                continue
            self.flags.append(a)
            i += 1
        self.system_dirs = []
        self.include_dirs = []
        for i, a in enumerate(self.flags):
            for opt, into in (('-isystem', self.system_dirs), ('-I', self.include_dirs)):
                if a == opt and i + 1 < len(self.flags):
                    into.append(os.path.realpath(os.path.join(self.cwd, self.flags[i + 1])))
                elif a.startswith(opt) and len(a) > len(opt) and not (opt == '-I' and a.startswith('-isystem')):
                    into.append(os.path.realpath(os.path.join(self.cwd, a[len(opt):])))

    def preprocess(self, path):
        """The files read in preprocessing <path> on its own with these flags."""
        out = subprocess.run(self.flags + ['-x', 'c++', '-M', path], cwd=self.cwd, capture_output=True, text=True)
        if out.returncode != 0:
            return None, out.stderr.strip().splitlines()[-1:] or ['failed']
        return parse_make_deps(out.stdout), None


def widest(commands):
    """The compilation that sees the most include folders."""
    return max(commands, key=lambda c: len(c.system_dirs) + len(c.include_dirs)) if commands else None


def compiler_dirs(compiler, cache={}):
    """The compiler's own include folders."""
    if compiler not in cache:
        out = subprocess.run([compiler, '-x', 'c++', '-E', '-v', '/dev/null', '-o', '/dev/null'],
                             capture_output=True, text=True)
        dirs, inside = [], False
        for line in out.stderr.splitlines():
            if line.startswith('#include <...> search starts here'):
                inside = True
            elif line.startswith('End of search list'):
                inside = False
            elif inside:
                dirs.append(os.path.realpath(line.strip()))
        cache[compiler] = dirs
    return cache[compiler]


def under(path, dirs):
    return any(path == d or path.startswith(d + '/') for d in dirs)


def main():
    if len(sys.argv) not in (4, 5) or not os.path.isdir(os.path.join(sys.argv[1], 'server')):
        sys.exit(f'usage: {sys.argv[0]} <project root> <build folder> <layer targets file> [<ninja>]')
    root, build, targets_file = sys.argv[1:4]
    targets_file = os.path.abspath(targets_file)
    ninja = sys.argv[4] if len(sys.argv) == 5 else 'ninja'
    layers = Layers(LAYERS)
    tree = Tree(root, build)
    os.chdir(tree.build)
    report = []

    # Folders that hold sources and that no row names.
    for folder, files in sorted(tree.folders_with_sources.items()):
        if layers.of_folder(folder) is None:
            report += [f'{f}: lies in {folder or "the top folder"}, which no layer names' for f in files]

    commands = []
    compile_db = os.path.join(tree.build, 'compile_commands.json')
    if not os.path.isfile(compile_db) or not os.path.isfile(os.path.join(tree.build, 'build.ninja')):
        sys.exit(f'{build}: no Ninja build with compile_commands.json (configure with -G Ninja)')
    with open(compile_db) as f:
        commands = [Command(e) for e in json.load(f)]
    records = ninja_deps(tree.build, ninja)

    # Every path outside the tree that a compilation may read.
    qt_roots = set()
    for c in commands:
        for d in c.system_dirs + c.include_dirs:
            if os.path.isdir(os.path.join(d, 'QtCore')):
                qt_roots.add(d)
    qt_roots = sorted(qt_roots)
    widgets = [os.path.join(r, 'QtWidgets') for r in qt_roots]

    def is_qt(real):
        return under(real, qt_roots) or '/mkspecs/' in real

    def judge(name, layer, files, command, first=0):
        """Report what of `files` (paths as the compiler wrote them, in the
        order it read them) a file of `layer` may not read: the first file
        of each layer it may not read from, the first Qt header it may not
        read, each file outside the tree it may not read."""
        found, seen = [], set()
        outside_ok = compiler_dirs(command.flags[0]) + command.system_dirs

        def once(key, line):
            if key not in seen:
                seen.add(key)
                found.append(line)

        for path in files[first:]:
            real = tree.real(path, command.cwd)
            if tree.generated(real):
                continue
            named = os.path.normpath(os.path.join(command.cwd, path))
            rel = tree.rel(real)
            shown = real if rel is None else rel
            if named != real:
                shown += f' (as {os.path.relpath(named, tree.root) if named.startswith(tree.root + "/") else named})'
            if rel is None:
                if not under(real, outside_ok):
                    once(real, f'{name}: reads {shown}, outside the tree    <- not a header of the compiler, the system or Qt')
                elif layer[2] == 'noqt' and is_qt(real):
                    once('qt', f'{name}: reads {shown}    <- {layer[0]} reads no Qt')
                elif layer[2] == 'nowidgets' and under(real, widgets):
                    once('qt', f'{name}: reads {shown}    <- {layer[0]} reads no Qt Widgets')
                continue
            to = layers.of_file(rel)
            if to is None:
                once(os.path.dirname(rel), f'{name}: reads {shown}    <- {os.path.dirname(rel) or "."} is in no layer')
            elif not allowed(layer, to):
                once(to[0], f'{name}: reads {shown}    <- {layer[0]} ({layer[1]}) reads from {to[0]} ({to[1]})')
        return found

    # Each compilation of a source of the tree, by what the build recorded.
    read_by = {}       # file of the tree -> set of layers of the sources that read it
    readers = {}       # file of the tree -> a command that read it
    compiled = set()
    for c in commands:
        src = tree.rel(c.file)
        if src is not None:
            compiled.add(src)
        output = c.output or ''
        record = records.get(os.path.normpath(output)) or \
            records.get(os.path.relpath(os.path.join(c.cwd, output), tree.build))
        if record is None:
            report.append(f'{src or c.file}: the build holds no record of what its compilation read (build first)')
            continue
        valid, files = record
        obj = os.path.join(c.cwd, c.output)
        if not valid or not os.path.exists(obj):
            report.append(f'{src or c.file}: its record of what it read is out of date (build first)')
            continue
        built = os.stat(obj).st_mtime_ns
        newer = [p for p in files if tree.mtime(tree.real(p, c.cwd)) > built]
        if newer:
            report.append(f'{src or c.file}: changed since it was built ({tree.rel(tree.real(newer[0], c.cwd)) or newer[0]}; build first)')
            continue
        layer = layers.of_file(src) if src is not None else None
        for p in files:
            rel = tree.rel(tree.real(p, c.cwd))
            if rel is not None:
                read_by.setdefault(rel, set()).add(layer[0] if layer else None)
                readers.setdefault(rel, c)
        if layer is not None:
            report += judge(src, layer, files, c, first=1)

    # Files of the tree no source of their own layer reads: on their own.
    by_folder = {}
    for c in commands:
        src = tree.rel(c.file)
        if src is not None:
            by_folder.setdefault(os.path.dirname(src), c)
    widest_command = widest(commands)
    alone = []
    for folder, files in tree.folders_with_sources.items():
        for rel in files:
            layer = layers.of_file(rel)
            real = os.path.realpath(os.path.join(tree.root, rel))
            if layer is None or tree.rel(real) != rel or rel in compiled or layer[0] in read_by.get(rel, ()):
                continue
            command = readers.get(rel) or by_folder.get(folder) or widest_command
            if command is not None:
                alone.append((rel, layer, command))

    def one(item):
        rel, layer, command = item
        files, error = command.preprocess(os.path.join(tree.root, rel))
        if files is None:
            return [f'{rel}: cannot be preprocessed on its own to judge it ({error[0]})']
        return judge(rel, layer, files, command, first=1)

    with concurrent.futures.ThreadPoolExecutor(max(1, min(8, os.cpu_count() or 1))) as pool:
        for found in pool.map(one, sorted(alone, key=lambda a: a[0])):
            report += found

    # Each link of a library or program to another of the project's.
    targets = {}
    with open(targets_file) as f:
        for line in f:
            cols = line.rstrip('\n').split('\t')
            if len(cols) != 4:
                continue
            name, source_dir, sources, links = cols
            own = set()
            for s in filter(None, sources.split(';')):
                rel = tree.rel(os.path.realpath(os.path.join(source_dir, s)))
                if rel is not None:
                    own.add(layers.of_file(rel))
            links = [l for l in links.split(';') if l and not l.startswith('::@')]
            targets[name] = (own, links)
    for name, (own, links) in sorted(targets.items()):
        for link in dict.fromkeys(links):
            if link not in targets or link == name:
                continue
            theirs = targets[link][0]
            for mine in sorted(l for l in own if l):
                bad = sorted(t for t in theirs if t and not allowed(mine, t))
                if bad:
                    report.append(f'{name}: links {link}    <- {mine[0]} ({mine[1]}) links from '
                                  + ', '.join(f'{t[0]} ({t[1]})' for t in bad))
                    break

    if report:
        print('Against the layer order:')
        print('\n'.join(report))
        sys.exit(1)
    print(f'Every file the build reads and every link keeps to the layer order '
          f'({len(commands)} compilations, {len(alone)} files on their own, {len(targets)} targets).')


if __name__ == '__main__':
    main()
