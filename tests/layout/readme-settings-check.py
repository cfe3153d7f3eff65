#!/usr/bin/env python3
"""The README settings check itself: on a small tree it passes while the
settings table and the sources agree and the map names files that are
there, and fails for each way they can part.

Usage: readme-settings-check.py <readme-settings.py>
"""
import os
import shutil
import subprocess
import sys
import tempfile

if len(sys.argv) != 2:
    sys.exit(__doc__)
check = os.path.abspath(sys.argv[1])

README = '''# A board

## Settings

| variable | meaning |
|---|---|
| `ZELK_A` | a setting |
| `ZELK_DRIVE_<letter>` | a drive |
| `TMPDIR` | the temporary folder |

## Build settings

| `ZELK_LATE` | a heading of its own: not the settings table |

## Map

| rule | where | held by |
|---|---|---|
| the drives | `src/a.cpp` (`driveRoot`), `scripts/` | `tests/a_test.cpp` |
'''
FILES = {
    'README.md': README,
    'src/a.cpp': 'const char* a = getenv("ZELK_A");\nstd::string d = "ZELK_DRIVE_";\n',
    'scripts/run.sh': 'ZELK_DRIVE_C=/srv/bbs exec prog\n',
    'tests/a_test.cpp': 'const char* t = getenv("TMPDIR");\nsetenv("ZELK_DRIVE_Q", "/x", 1);\n',
    'build/gen.cpp': 'getenv("ZELK_IN_BUILD");\n',
}


def make(root):
    for path, text in FILES.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), 'w') as f:
            f.write(text)


def passes(root):
    return subprocess.run([sys.executable, check, root], stdout=subprocess.DEVNULL).returncode == 0


def edit(root, path, old, new):
    p = os.path.join(root, path)
    with open(p) as f:
        text = f.read()
    assert old in text, (path, old)
    with open(p, 'w') as f:
        f.write(text.replace(old, new))


def write(root, path, text):
    os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
    with open(os.path.join(root, path), 'w') as f:
        f.write(text)


scratch = tempfile.mkdtemp()
try:
    clean = os.path.join(scratch, 'clean')
    make(clean)
    if not passes(clean):
        sys.exit('a tree whose README agrees with it fails')
    cases = [
        ('a variable a source reads that the table leaves out',
         lambda t: write(t, 'src/b.cpp', 'getenv("ZELK_B");\n')),
        ('a variable only a script names', lambda t: write(t, 'scripts/x.sh', 'export ZELK_SCRIPTED=1\n')),
        ('a variable only a test names', lambda t: write(t, 'tests/b_test.cpp', 'qputenv("ZELK_TESTED", "1");\n')),
        ('a row nothing reads', lambda t: edit(t, 'README.md', '| `TMPDIR` |', '| `ZELK_GONE` |')),
        ('a drive row with no drive read', lambda t: (edit(t, 'src/a.cpp', 'ZELK_DRIVE_', 'DRIVE_'),
                                                      edit(t, 'scripts/run.sh', 'ZELK_DRIVE_C', 'C'),
                                                      edit(t, 'tests/a_test.cpp', 'ZELK_DRIVE_Q', 'Q'))),
        ('a map file that is not there', lambda t: os.remove(os.path.join(t, 'src/a.cpp')) or
         write(t, 'src/c.cpp', 'getenv("ZELK_A"); "ZELK_DRIVE_";\n')),
        ('a map folder that is not there', lambda t: shutil.rmtree(os.path.join(t, 'scripts'))),
        ('a test the map names that is not there', lambda t: os.remove(os.path.join(t, 'tests/a_test.cpp')) or
         write(t, 'tests/b_test.cpp', 'getenv("TMPDIR"); "ZELK_DRIVE_Q";\n')),
        ('a map that names no file', lambda t: edit(t, 'README.md', '`src/a.cpp` (`driveRoot`), `scripts/` | `tests/a_test.cpp`',
                                                   'the path code | its test')),
        ('a README without a settings table', lambda t: edit(t, 'README.md', '## Settings', '## Other')),
    ]
    for what, change in cases:
        tree = os.path.join(scratch, 't')
        shutil.rmtree(tree, ignore_errors=True)
        make(tree)
        change(tree)
        if passes(tree):
            sys.exit('not caught: ' + what)
finally:
    shutil.rmtree(scratch)
print('The README settings check passes on a tree that agrees and catches each way of parting.')
