#!/usr/bin/env python3
"""The README's settings and map against the tree.

- Every ZELK_ variable named in the programs' and tests' sources and in the
  scripts (.cpp, .h, .sh, .py, .pm) is a row of a table in the README's
  "Settings" section (ZELK_DRIVE_C and its like are the row
  ZELK_DRIVE_<letter>).
- Every row of those tables names a variable that some file of the tree
  (those sources, the scripts or the CMake files) names.
- Every file or folder named in the table of the README's "Map" section
  (where a rule is owned and what holds it) exists.

Usage: readme-settings.py <source tree>
"""
import os
import re
import sys

SOURCE_SUFFIXES = ('.cpp', '.h', '.sh', '.py', '.pm')
BUILD_SUFFIXES = ('.cmake', 'CMakeLists.txt')
ZELK_NAME = re.compile(r'\bZELK_[A-Z0-9_]+')
DRIVE = re.compile(r'^ZELK_DRIVE_[A-Z]?$')
# A file or folder of the tree as the map names it: a path with a folder or
# a file name with a known suffix.
MAP_PATH = re.compile(r'^[A-Za-z0-9_.\-]+(/[A-Za-z0-9_.\-]+)*/?$')
MAP_SUFFIX = re.compile(r'\.(h|cpp|sh|py|pm|cmake|txt|inc)$')


def tree_files(root):
    """Every file of the tree but the build folders' and hidden ones."""
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith('.') and not d.startswith('build'))
        for f in sorted(files):
            yield os.path.relpath(os.path.join(folder, f), root)


def section(readme, title):
    """The lines of the README's section whose heading begins with `title`."""
    lines, inside = [], False
    for line in readme.splitlines():
        if line.startswith('## '):
            inside = line[3:].startswith(title)
            continue
        if inside:
            lines.append(line)
    return lines


def table_cells(lines, column):
    """The given cell of every row of the tables among `lines`."""
    for line in lines:
        if not line.startswith('|') or re.match(r'^\|[\s|:-]+\|?$', line):
            continue
        cells = [c.strip() for c in line.strip().strip('|').split('|')]
        if len(cells) > column:
            yield cells[column]


def setting_name(name):
    return 'ZELK_DRIVE_<letter>' if DRIVE.match(name) else name


def main():
    if len(sys.argv) != 2 or not os.path.isfile(os.path.join(sys.argv[1], 'README.md')):
        sys.exit(__doc__)
    root = sys.argv[1]
    with open(os.path.join(root, 'README.md'), encoding='utf-8') as f:
        readme = f.read()
    faults = []

    rows = set()
    for cell in table_cells(section(readme, 'Settings'), 0):
        rows.update(re.findall(r'`([A-Z][A-Z0-9_]*(?:<letter>)?)`', cell))
    if not rows:
        faults.append('README: the Settings section has no table of variables')

    read = {}  # name -> first file that names it
    everything = ''
    for path in tree_files(root):
        if path == 'README.md' or path.startswith('tests/layout/readme-settings'):
            continue
        source = path.endswith(SOURCE_SUFFIXES)
        if not source and not path.endswith(BUILD_SUFFIXES):
            continue
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
            text = f.read()
        everything += text + '\n'
        if source:
            for name in ZELK_NAME.findall(text):
                read.setdefault(setting_name(name), path)
    for name, path in sorted(read.items()):
        if name not in rows:
            faults.append('%s names %s, which the README\'s settings table leaves out' % (path, name))
    for name in sorted(rows):
        word = 'ZELK_DRIVE_' if name == 'ZELK_DRIVE_<letter>' else name
        if not re.search(r'\b' + re.escape(word) + (r'' if word.endswith('_') else r'\b'), everything):
            faults.append('README: the settings table lists %s, which nothing in the tree reads' % name)

    named = 0
    map_lines = section(readme, 'Map')
    for cell in list(table_cells(map_lines, 1)) + list(table_cells(map_lines, 2)):
        for token in re.findall(r'`([^`]+)`', cell):
            if not MAP_PATH.match(token) or not ('/' in token or MAP_SUFFIX.search(token)):
                continue
            named += 1
            if not os.path.exists(os.path.join(root, token)):
                faults.append('README: the map names %s, which is not in the tree' % token)
    if named == 0:
        faults.append('README: the Map section names no file')

    for fault in faults:
        print(fault)
    if faults:
        sys.exit(1)
    print('README: %d settings, each read in the tree and every one read there listed; %d files of the map, each there'
          % (len(rows), named))


main()
