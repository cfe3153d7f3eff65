#!/usr/bin/env python3
"""The README one-place check itself: on a small README it passes while each
rule is told once and the map points to one section for each, and fails
for each way a description can stand twice or the map lose its way.

Usage: readme-one-place-check.py <readme-one-place.py>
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

## Where the files are

A path leads somewhere or is an error. Nothing is read elsewhere. A drive
not mapped is an error. The current folder counts.

    C:\\\\BBS is /srv/bbs/BBS. It is a path. It is an example. It is code.

### When a job is cut short

A job ends whole. Or it leaves its files as they were. Or the next run
finishes it.

- A pack writes its files beside the base. It renames them last.

## Map

| rule | owned by | described in |
|---|---|---|
| Paths | `src/a.cpp` | [Where the files are](#where-the-files-are) |
| Jobs | `src/b.cpp` | [When a job is cut short](#when-a-job-is-cut-short) |

A closing word. Code stands twice. It is no rule.

    C:\\\\BBS is /srv/bbs/BBS. It is a path. It is an example. It is code.
'''


def passes(root):
    return subprocess.run([sys.executable, check, root], stdout=subprocess.DEVNULL).returncode == 0


def with_readme(text):
    root = tempfile.mkdtemp()
    with open(os.path.join(root, 'README.md'), 'w') as f:
        f.write(text)
    return root


def changed(old, new):
    assert old in README, old
    return README.replace(old, new, 1)


JOB = 'A job ends whole. Or it leaves its files as they were. Or the next run\nfinishes it.'
cases = [
    ('a paragraph of three sentences told again elsewhere',
     changed('A closing word.', JOB + '\n\nA closing word.')),
    ('three sentences copied into a longer paragraph',
     changed('A closing word.', 'First a word. ' + JOB + ' And more.\n\nA closing word.')),
    ('a copy cut off before the paragraph it begins',
     changed('A job ends whole.', 'A job ends whole. Or it leaves its files\n\nA job ends whole.')),
    ('a list item told again', changed('A closing word.', '- A pack writes its files beside the base. It renames them\n  last. It is done.\n\n'
                                       '- A pack writes its files beside the base. It renames them last. It is done.\n\nA closing word.')),
    ('a map row that points nowhere', changed('[When a job is cut short](#when-a-job-is-cut-short)', 'the jobs section')),
    ('a map row that points to two sections',
     changed('[When a job is cut short](#when-a-job-is-cut-short)',
             '[When a job is cut short](#when-a-job-is-cut-short), [Map](#map)')),
    ('a map row that points to no heading',
     changed('(#when-a-job-is-cut-short)', '(#when-a-job-is-cut-short-or-not)')),
    ('a map without the column', changed('| rule | owned by | described in |', '| rule | owned by | told |')),
]
made = []
try:
    clean = with_readme(README)
    made.append(clean)
    if not passes(clean):
        sys.exit('a README that tells each rule once fails')
    for what, text in cases:
        root = with_readme(text)
        made.append(root)
        if passes(root):
            sys.exit('not caught: ' + what)
finally:
    for root in made:
        shutil.rmtree(root, ignore_errors=True)
print('The README one-place check passes a README that tells each rule once and catches each way of telling one twice.')
