#!/usr/bin/env python3
"""Each rule of the README is described in one place, and the map points there.

- No run of three sentences stands twice in the README's prose (a paragraph
  of three or more sentences copied to a second place, or into another
  paragraph), and no paragraph is the beginning of another (a copy cut off).
  Code blocks (lines indented by four or more) and tables are not prose.
- Every row of the table in the "Map" section names, in its column
  "described in", exactly one section of the README, as a link to its
  heading ([When a job is cut short](#when-a-job-is-cut-short)), and that
  heading is there.

Usage: readme-one-place.py <source tree>
"""
import os
import re
import sys

SENTENCE_END = re.compile(r'(?<=[.!?])\s+(?=[A-Z`"(\[])')
LINK = re.compile(r'\[([^\]]+)\]\(#([^)]+)\)')
RUN = 3          # sentences in a row that may not stand twice
CUT_OFF = 40     # characters a paragraph needs before it counts as a copy's beginning


def slug(heading):
    """The anchor a Markdown viewer gives a heading."""
    text = heading.strip().lower()
    text = re.sub(r'[^\w\- ]', '', text)
    return text.replace(' ', '-')


def paragraphs(readme):
    """(line number, text) of each paragraph of prose, its lines joined."""
    out, lines, first = [], [], 0
    fence = False

    def close():
        if lines and not all(re.match(r'^ {4,}', l) for l in lines):
            out.append((first, ' '.join(l.strip() for l in lines)))
        lines.clear()

    for number, line in enumerate(readme.splitlines(), 1):
        if line.strip().startswith('```'):
            fence = not fence
            close()
            continue
        if fence or not line.strip() or line.startswith('#') or line.lstrip().startswith('|'):
            close()
            continue
        # A list item begins a paragraph of its own.
        if re.match(r'^\s*(- |\d+\. )', line):
            close()
        if not lines:
            first = number
        lines.append(line)
    close()
    return out


def sentences(text):
    return [s.strip() for s in SENTENCE_END.split(re.sub(r'\s+', ' ', text)) if s.strip()]


def headings(readme):
    found, fence = [], False
    for line in readme.splitlines():
        if line.strip().startswith('```'):
            fence = not fence
        elif not fence and re.match(r'^#{1,6} ', line):
            found.append(line.lstrip('#').strip())
    return found


def map_faults(readme):
    faults = []
    inside, column, rows = False, None, 0
    anchors = {}
    for h in headings(readme):
        anchors.setdefault(slug(h), []).append(h)
    for line in readme.splitlines():
        if line.startswith('## '):
            inside = line[3:].strip() == 'Map'
            continue
        if not inside or not line.startswith('|') or re.match(r'^\|[\s|:-]+\|?$', line):
            continue
        cells = [c.strip() for c in line.strip().strip('|').split('|')]
        if column is None:
            if 'described in' not in cells:
                return ['README: the Map table has no column "described in"']
            column = cells.index('described in')
            continue
        rows += 1
        rule = cells[0]
        cell = cells[column] if column < len(cells) else ''
        links = LINK.findall(cell)
        if len(links) != 1:
            faults.append('README: the map row "%s" names %d sections where it describes the rule, not one'
                          % (rule[:60], len(links)))
            continue
        if links[0][1] not in anchors:
            faults.append('README: the map row "%s" points to #%s, which is no heading of the README'
                          % (rule[:60], links[0][1]))
    if column is None:
        faults.append('README: no Map table')
    elif rows == 0:
        faults.append('README: the Map table has no rows')
    return faults


def main():
    if len(sys.argv) != 2 or not os.path.isfile(os.path.join(sys.argv[1], 'README.md')):
        sys.exit(__doc__)
    with open(os.path.join(sys.argv[1], 'README.md'), encoding='utf-8') as f:
        readme = f.read()
    faults = []
    prose = paragraphs(readme)

    seen = {}  # a run of sentences -> line of its paragraph
    for number, text in prose:
        said = sentences(text)
        for i in range(len(said) - RUN + 1):
            run = tuple(said[i:i + RUN])
            if run in seen and seen[run] != number:
                faults.append('README line %d: the sentences "%s ..." stand also at line %d'
                              % (number, run[0][:60], seen[run]))
                break
            seen.setdefault(run, number)

    for number, text in prose:
        if len(text) < CUT_OFF:
            continue
        for other, whole in prose:
            if other != number and whole.startswith(text) and (whole != text or other > number):
                faults.append('README line %d: the paragraph "%s ..." is the beginning of the one at line %d'
                              % (number, text[:60], other))
                break

    faults += map_faults(readme)
    for fault in faults:
        print(fault)
    if faults:
        sys.exit(1)
    print('README: %d paragraphs, none told twice; every map row points to one section' % len(prose))


main()
