#!/usr/bin/env python3
"""The layer check itself: on a small tree, preprocessed with the project's
own flags by a real Ninja build that keeps the compiler's dependency records,
and described by a real CMake project that writes its targets' links the way
the project does, it passes when clean and fails for each kind of include or
link against the order put into it, naming each.

Usage: upward-includes-check.py <upward-includes.py> <compile_commands.json>
                                <LayerTargets.cmake> <cmake> <ninja>
"""
import importlib.util
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

if len(sys.argv) != 6:
    sys.exit(__doc__)
check, compile_db, layer_targets = (os.path.abspath(a) for a in sys.argv[1:4])
cmake, ninja = sys.argv[4:6]
# The check's own reading of a compilation.
_spec = importlib.util.spec_from_file_location('layer_check', check)
layer_check = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(layer_check)
real_root = os.path.realpath(os.path.join(os.path.dirname(check), '..', '..'))
real_build = os.path.realpath(os.path.dirname(compile_db))

# The files of a clean tree: a source in each layer, each reading what it may.
CLEAN = {
    'platform/posix/Path.h': '#pragma once\n#include <string>\n',
    'platform/posix/A.cpp': '#include "platform/posix/Path.h"\n',
    'platform/DosPath.h': '#pragma once\n#include <QString>\n#include "platform/posix/Path.h"\n',
    'platform/B.cpp': '#include "platform/DosPath.h"\n',
    'standins/core/Io.h': '#pragma once\n#include "platform/posix/Path.h"\n',
    'standins/core/C.cpp': '#include "standins/core/Io.h"\n',
    'shared/Record.h': '#pragma once\n#include "platform/DosPath.h"\n',
    'shared/Picker.h': '#pragma once\n#include <QWidget>\n',
    'shared/Only.h': '#pragma once\n#include "platform/DosPath.h"\n',   # read by higher layers only
    'shared/D.cpp': '#include "shared/Record.h"\n',
    'shared/D2.cpp': '#include "./ui/../Record.h"\n',
    'standins/common/CallLog.h': '#pragma once\n#include <QFile>\n#include "standins/core/Io.h"\n',
    'standins/common/E.cpp': '#include "standins/common/CallLog.h"\n',
    'shared/ui/Ui.h': '#pragma once\n#include <QWidget>\n#include "shared/Record.h"\n',
    'shared/ui/F.cpp': '#include "shared/ui/Ui.h"\n#include "shared/Picker.h"\n',
    'msgbase/MessageBase.h': '#pragma once\n#include <QFile>\n#include "shared/Record.h"\n',
    'msgbase/G.cpp': '#include "msgbase/MessageBase.h"\n',
    'server/core/ServerConfig.h': '#pragma once\n#include "msgbase/MessageBase.h"\n#include "shared/ui/Ui.h"\n',
    'server/core/H.cpp': '#include "server/core/ServerConfig.h"\n#include "shared/Only.h"\n',
    'mailreader/I.h': '#pragma once\n#include "msgbase/MessageBase.h"\n',
    'mailreader/I.cpp': '#include "mailreader/I.h"\n#include "shared/ui/Ui.h"\n',
    'cleaner/Cleaning.h': '#pragma once\n#include "msgbase/MessageBase.h"\n',
    'cleaner/J.cpp': '#include "cleaner/Cleaning.h"\n',
    'cleaner/window/ProgressWindow.h': '#pragma once\n#include <QWidget>\n#include "cleaner/Cleaning.h"\n',
    'cleaner/window/K.cpp': '#include "cleaner/window/ProgressWindow.h"\n',
    'standins/cmd/main.cpp': '#include "standins/core/Io.h"\n',
    'standins/netcom/main.cpp': '#include "standins/core/Io.h"\n',
    'standins/pluvo/main.cpp': '#include "standins/common/CallLog.h"\n#include <QFile>\n',
    'server/launcher/main.cpp': '#include <string>\n#include <unistd.h>\n',
    'server/forms/FieldForm.h': '#pragma once\n#include "server/core/ServerConfig.h"\n',
    'server/forms/L.cpp': '#include "server/forms/FieldForm.h"\n',
    'server/jobs/TimedJobs.h': '#pragma once\n#include "server/core/ServerConfig.h"\n',
    'server/jobs/M.cpp': '#include "server/jobs/TimedJobs.h"\n',
    'server/board/BoardPair.h': '#pragma once\n#include "server/forms/FieldForm.h"\n',
    'server/board/N.cpp': '#include "server/board/BoardPair.h"\n',
    'server/users/UserEdit.h': '#pragma once\n#include "server/forms/FieldForm.h"\n',
    'server/users/U.cpp': '#include "server/users/UserEdit.h"\n',
    'server/databases/Databases.h': '#pragma once\n#include "server/forms/FieldForm.h"\n',
    'server/databases/V.cpp': '#include "server/databases/Databases.h"\n',
    'server/networks/NetworkWindows.h': '#pragma once\n#include "server/forms/FieldForm.h"\n',
    'server/networks/W.cpp': '#include "server/networks/NetworkWindows.h"\n',
    'server/settings/MainSettings.h': '#pragma once\n#include "server/forms/FieldForm.h"\n',
    'server/settings/O.cpp': '#include "server/settings/MainSettings.h"\n',
    'server/console/StatusPanel.h': '#pragma once\n#include "server/board/BoardPair.h"\n#include "server/jobs/TimedJobs.h"\n',
    'server/console/P.cpp': '#include "server/console/StatusPanel.h"\n',
    # Relative names of files of a lower layer, and of their own.
    'server/console/P2.cpp': '#include "../board/BoardPair.h"\n#include "StatusPanel.h"\n',
    'server/main.cpp': '#include "server/console/StatusPanel.h"\n',
    'tests/common/Fixture.h': '#pragma once\n#include "server/console/StatusPanel.h"\n#include "mailreader/I.h"\n',
    'tests/common/Fixture.cpp': '#include "tests/common/Fixture.h"\n',
    'tests/server/Q.cpp': '#include "tests/common/Fixture.h"\n#include "server/core/H.cpp"\n',
    # A folder without sources needs no layer; a build folder is not part of the tree.
    'scripts/run.sh': 'true\n',
    'build/CMakeCache.txt': '',
    'build/moc_R.cpp': '#include "server/console/StatusPanel.h"\n',
}
# A source the build generates reads what it reads: not judged itself.
GENERATED = {'gen/moc_StatusPanel.cpp': '#include "server/console/StatusPanel.h"\n#include "shared/Only.h"\n'}

CLEAN_CMAKE = '''cmake_minimum_required(VERSION 3.25)
project(LayerFixture LANGUAGES CXX)
include({layer_targets})
add_library(zelk_posix STATIC platform/posix/A.cpp)
add_library(zelk_platform STATIC platform/B.cpp)
target_link_libraries(zelk_platform PUBLIC zelk_posix)
add_library(zelk_standin_core STATIC standins/core/C.cpp)
target_link_libraries(zelk_standin_core PUBLIC zelk_posix)
add_library(zelk_shared STATIC shared/D.cpp shared/D2.cpp)
target_link_libraries(zelk_shared PUBLIC zelk_platform)
add_library(zelk_standin_support STATIC standins/common/E.cpp)
target_link_libraries(zelk_standin_support PUBLIC zelk_platform zelk_standin_core)
add_library(zelk_ui STATIC shared/ui/F.cpp)
target_link_libraries(zelk_ui PUBLIC zelk_shared)
add_library(zelk_msgbase STATIC msgbase/G.cpp)
target_link_libraries(zelk_msgbase PUBLIC zelk_shared)
add_library(zelk_mail STATIC mailreader/I.cpp)
target_link_libraries(zelk_mail PUBLIC zelk_msgbase zelk_ui)
add_library(zelk_cleaner STATIC cleaner/J.cpp)
target_link_libraries(zelk_cleaner PUBLIC zelk_msgbase)
add_library(zelk_cleaner_window SHARED cleaner/window/K.cpp)
target_link_libraries(zelk_cleaner_window PRIVATE zelk_ui)
add_library(zelk_server STATIC server/core/H.cpp server/forms/L.cpp server/jobs/M.cpp server/board/N.cpp
            server/users/U.cpp server/databases/V.cpp server/networks/W.cpp server/settings/O.cpp
            server/console/P.cpp server/console/P2.cpp)
target_link_libraries(zelk_server PUBLIC zelk_msgbase zelk_ui)
add_executable(ZELK32 server/main.cpp)
target_link_libraries(ZELK32 PRIVATE zelk_server)
add_executable(zelk32_launcher server/launcher/main.cpp)
add_dependencies(zelk32_launcher ZELK32)
add_executable(standin_cmd standins/cmd/main.cpp)
target_link_libraries(standin_cmd PRIVATE zelk_standin_core)
add_executable(standin_pluvo standins/pluvo/main.cpp)
target_link_libraries(standin_pluvo PRIVATE zelk_standin_support zelk_shared)
add_executable(tests_server tests/server/Q.cpp tests/common/Fixture.cpp)
target_link_libraries(tests_server PRIVATE zelk_server zelk_mail zelk_cleaner_window)
'''

# What goes into the tree against the order, each caught under its key (the
# file or target the report must name). @TREE@ and @OUTSIDE@ stand for the
# tree's folder and a folder beside it.
PANEL = '"server/console/StatusPanel.h"'
INJECTED = [
    ('server/board/E1.cpp', f'#include {PANEL}\n'),
    ('server/forms/E2.cpp', f'#include {PANEL}\n'),
    ('server/jobs/E3.cpp', f'#include {PANEL}\n'),
    ('server/databases/E4.cpp', f'#include {PANEL}\n'),
    ('server/networks/E5.cpp', f'  # include {PANEL}\n'),
    ('shared/E6.cpp', '#include "server/core/ServerConfig.h"\n'),
    ('msgbase/E7.cpp', '#include <QWidget>\n'),
    ('msgbase/E8.cpp', '#include <QtWidgets/QDialog>\n'),
    ('msgbase/E9.cpp', '#include <QMessageBox>\n'),
    ('server/forms/E10.cpp', '#include "server/board/BoardPair.h"\n'),
    ('server/board/E11.cpp', '#include "server/networks/NetworkWindows.h"\n'),
    ('server/jobs/E12.cpp', '#include "server/settings/MainSettings.h"\n'),
    ('platform/E13.cpp', '#include "msgbase/MessageBase.h"\n'),
    ('msgbase/E14.cpp', '#include "server/core/ServerConfig.h"\n'),
    ('shared/E15.cpp', '#include "mailreader/I.h"\n'),
    ('server/core/E16.cpp', f'#include {PANEL}\n'),
    ('server/core/E17.cpp', '#include "server/forms/FieldForm.h"\n'),
    ('server/core/E18.cpp', '#include "server/users/UserEdit.h"\n'),
    ('server/core/E19.cpp', '#include "server/jobs/TimedJobs.h"\n'),
    ('mailreader/E20.cpp', '#include "cleaner/Cleaning.h"\n'),
    ('shared/E21.cpp', '#include "shared/ui/Ui.h"\n'),
    ('msgbase/E22.cpp', '#include "shared/ui/Ui.h"\n'),
    ('platform/posix/E23.cpp', '#include <QString>\n'),
    ('standins/core/E24.cpp', '#include "platform/DosPath.h"\n'),
    ('standins/core/E25.cpp', '#include <QtCore/QFile>\n'),
    ('shared/E26.cpp', '#include "tests/common/Fixture.h"\n'),
    ('cleaner/E27.cpp', '#include "cleaner/window/ProgressWindow.h"\n'),
    ('tools/E28.cpp', '#include <string>\n'),
    ('server/forms/E29.cpp', '#include "../board/BoardPair.h"\n'),
    ('msgbase/E30.cpp', '#include "../server/core/ServerConfig.h"\n'),
    ('standins/cmd/E31.cpp', '#include "../netcom/main.cpp"\n'),
    ('standins/pluvo/E32.cpp', '#include "standins/cmd/main.cpp"\n'),
    ('shared/E33.cpp', '#include "ui/F.cpp"\n'),
    ('server/board/E34.cpp', '#include "server/forms/../console/P.cpp"\n'),
    ('shared/E35.cpp', '#include "../../outside/Any.h"\n'),
    ('shared/E36.cpp', '#include "@TREE@/server/console/StatusPanel.h"\n'),
    ('server/launcher/E37.cpp', '#include <QString>\n'),
    ('server/launcher/E38.cpp', '#include "server/core/H.cpp"\n'),
    ('standins/netcom/E39.cpp', '#include <standins/pluvo/main.cpp>\n'),
    ('server/core/E40.cpp', '#include "../launcher/main.cpp"\n'),
    # Qt through a header of a lower layer that may read it.
    ('server/launcher/E41.cpp', '#include "platform/DosPath.h"\n'),
    ('msgbase/E42.cpp', '#include "shared/Picker.h"\n'),
    # A header that is a symlink to a higher layer's, by its full name and beside the source.
    ('server/forms/E43.cpp', '#include "server/forms/PanelView.h"\n'),
    ('server/forms/E44.cpp', '#include "PanelView.h"\n'),
    # A folder that is a symlink to a higher layer's, and one to a folder outside the tree.
    ('server/board/E45.cpp', '#include "server/board/panels/StatusPanel.h"\n'),
    ('shared/E46.cpp', '#include "shared/ext/Any.h"\n'),
    # The name from a macro.
    ('server/jobs/E47.cpp', f'#define PANEL {PANEL}\n#include PANEL\n'),
    ('server/forms/E48.cpp', '#define PANEL <server/console/StatusPanel.h>\n#include PANEL\n'),
    # Through an .inl, .ipp or .hpp of the source's own layer; and one that
    # only a higher layer reads.
    ('server/forms/E49.cpp', '#include "Fields.inl"\n'),
    ('server/jobs/E50.cpp', '#include "server/jobs/Table.ipp"\n'),
    ('shared/E51.cpp', '#include "Grid.hpp"\n'),
    ('server/core/Late.ipp', f'#include {PANEL}\n'),
    # The name on the next line, after a comment, by the other spellings.
    ('server/settings/E53.cpp', f'#include \\\n{PANEL}\n'),
    ('server/users/E54.cpp', f'#include /* note */ {PANEL}\n'),
    ('server/databases/E58.cpp', f'#import {PANEL}\n'),
    ('server/networks/E59.cpp', f'%:include {PANEL}\n'),
    # New folders: none takes the rank of the folder above it.
    ('server/reports/E55.cpp', f'#include {PANEL}\n'),
    ('shared/extra/E56.cpp', '#include "platform/DosPath.h"\n'),
    ('server/widgets/E57.h', '#pragma once\n'),
]
# What the injected files need beside them, itself within the order.
HELPERS = {
    'server/forms/Fields.inl': f'#include {PANEL}\n',
    'server/jobs/Table.ipp': f'#include {PANEL}\n',
    'shared/Grid.hpp': '#include "msgbase/MessageBase.h"\n',
    'server/console/E52.cpp': '#include "server/core/Late.ipp"\n',
    '@OUTSIDE@/Any.h': '#pragma once\n',
}
SYMLINKS = {
    'server/forms/PanelView.h': '../console/StatusPanel.h',
    'server/board/panels': '../console',
    'shared/ext': '../../outside',
}
# Links against the order, each under the target that links.
LINKS = [
    ('zelk_shared', 'target_link_libraries(zelk_shared PUBLIC zelk_msgbase)'),
    ('standin_cmd', 'target_link_libraries(standin_cmd PRIVATE zelk_server)'),
    ('zelk_mail', 'target_link_libraries(zelk_mail PUBLIC zelk_cleaner)'),
    ('zelk_posix', 'target_link_libraries(zelk_posix PUBLIC $<$<BOOL:1>:zelk_platform>)'),
]
# For the ways around a reading of the text, the reason each is caught for.
CONSOLE = 'reads server/console/StatusPanel.h'
REASONS = {
    'server/forms/E43.cpp': CONSOLE + ' (as server/forms/PanelView.h)    <- server/forms (5) reads from server/console (7)',
    'server/forms/E44.cpp': CONSOLE + ' (as server/forms/PanelView.h)',
    'server/board/E45.cpp': CONSOLE + ' (as server/board/panels/StatusPanel.h)    <- server/board (6)',
    'shared/E46.cpp': 'outside/Any.h (as shared/ext/Any.h), outside the tree',
    'server/jobs/E47.cpp': CONSOLE + '    <- server/jobs (5) reads from server/console (7)',
    'server/forms/E48.cpp': CONSOLE + '    <- server/forms (5) reads from server/console (7)',
    'server/forms/E49.cpp': CONSOLE + '    <- server/forms (5) reads from server/console (7)',
    'server/jobs/E50.cpp': CONSOLE + '    <- server/jobs (5) reads from server/console (7)',
    'shared/E51.cpp': 'reads msgbase/MessageBase.h    <- shared (2) reads from msgbase (3)',
    'server/core/Late.ipp': CONSOLE + '    <- server/core (4) reads from server/console (7)',
    'server/settings/E53.cpp': CONSOLE + '    <- server/settings (6) reads from server/console (7)',
    'server/users/E54.cpp': CONSOLE + '    <- server/users (6) reads from server/console (7)',
    'server/databases/E58.cpp': CONSOLE + '    <- server/databases (6) reads from server/console (7)',
    'server/networks/E59.cpp': CONSOLE + '    <- server/networks (6) reads from server/console (7)',
    'server/reports/E55.cpp': 'lies in server/reports, which no layer names',
    'shared/extra/E56.cpp': 'lies in shared/extra, which no layer names',
    'server/widgets/E57.h': 'lies in server/widgets, which no layer names',
    'server/launcher/E41.cpp': 'QtCore/QString    <- server/launcher reads no Qt',
    'msgbase/E42.cpp': 'QtWidgets/QWidget    <- msgbase reads no Qt Widgets',
    'zelk_shared': 'links zelk_msgbase    <- shared (2) links from msgbase (3)',
    'standin_cmd': 'links zelk_server    <- standins/cmd (4) links from ',
    'zelk_mail': 'links zelk_cleaner    <- mailreader (4) links from cleaner (4)',
    'zelk_posix': 'links zelk_platform    <- platform/posix (0) links from platform (1)',
    'server/core/E60.cpp': 'the build holds no record of what its compilation read',
    'server/core/E61.cpp': 'changed since it was built',
}
# A source the build lists but has not compiled, and one changed after it
# was: the check refuses to judge from records it does not have.
UNBUILT = ('server/core/E60.cpp', f'#include {PANEL}\n')
CHANGED = ('server/core/E61.cpp', '#include "shared/Record.h"\n', f'#include {PANEL}\n')


def project_flags():
    """The flags of the project's compilation that sees the most include
    folders, with the tree's folder in place of the project's and without
    the build's generated folders."""
    with open(compile_db) as f:
        best = layer_check.widest([layer_check.Command(e) for e in json.load(f)])
    flags, args, i = [], best.flags, 0
    while i < len(args):
        a = args[i]
        for opt in ('-I', '-isystem'):
            if a == opt or (a.startswith(opt) and not (opt == '-I' and a.startswith('-isystem'))):
                path = args[i + 1] if a == opt else a[len(opt):]
                real = os.path.realpath(os.path.join(best.cwd, path))
                if real == real_root:
                    flags.append('-I@TREE@')
                elif not (real + '/').startswith(real_build + '/') and not (real + '/').startswith(real_root + '/'):
                    flags += [opt, real]
                i += 2 if a == opt else 1
                break
        else:
            # A warning the project treats as an error (a CI build's) would
            # stop an injection that the compiler reads all the same, such as
            # #import: the injections are judged by what is read, so warnings
            # stay warnings here.
            if not a.startswith('-Werror'):
                flags.append(a)
            i += 1
    return flags


def ninja_path(path):
    return path.replace('$', '$$').replace(' ', '$ ').replace(':', '$:')


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        f.write(text)


def make_tree(base, injected):
    """A tree, a CMake build of its targets and a Ninja build that
    preprocesses each of its sources with the project's flags."""
    tree, outside = os.path.join(base, 'tree'), os.path.join(base, 'outside')
    build, cmake_build = os.path.join(base, 'build'), os.path.join(base, 'cmake')
    os.makedirs(outside)

    def place(rel, text):
        text = text.replace('@TREE@', tree).replace('@OUTSIDE@', outside)
        write(os.path.join(outside, rel[10:]) if rel.startswith('@OUTSIDE@/') else os.path.join(tree, rel), text)

    for rel, text in CLEAN.items():
        place(rel, text)
    cmake_text = CLEAN_CMAKE.format(layer_targets=layer_targets)
    unbuilt = set()
    if injected:
        for rel, text in list(INJECTED) + list(HELPERS.items()) + [UNBUILT, CHANGED[:2]]:
            place(rel, text)
        for rel, target in SYMLINKS.items():
            os.symlink(target, os.path.join(tree, rel))
        cmake_text += ''.join(line + '\n' for _, line in LINKS)
        unbuilt.add(UNBUILT[0])
    cmake_text += 'zelk_write_layer_targets(${CMAKE_BINARY_DIR}/layer-targets.txt)\n'
    write(os.path.join(tree, 'CMakeLists.txt'), cmake_text)
    for rel, text in GENERATED.items():
        write(os.path.join(build, rel), text)

    flags = [a.replace('@TREE@', tree) for a in project_flags()]
    sources = [os.path.join(build, rel) for rel in GENERATED]
    for dirpath, dirnames, filenames in os.walk(tree):
        dirnames[:] = [d for d in dirnames if d != 'build']
        sources += [os.path.join(dirpath, f) for f in filenames if f.endswith('.cpp')]
    entries, edges = [], []
    for src in sorted(sources):
        obj = 'obj/' + os.path.relpath(src, base).replace('/', '_') + '.o'
        entries.append({'directory': build, 'file': src,
                        'command': shlex.join(flags + ['-o', obj, '-c', src])})
        if os.path.relpath(src, tree) not in unbuilt:
            edges.append(f'build {ninja_path(obj)}: pp {ninja_path(src)}\n'
                         f'  flags = {shlex.join(flags).replace("$", "$$")}\n')
    write(os.path.join(build, 'compile_commands.json'), json.dumps(entries, indent=1))
    write(os.path.join(build, 'build.ninja'),
          'rule pp\n  command = $flags -E -MD -MF $out.d -o $out $in\n  depfile = $out.d\n  deps = gcc\n\n'
          + '\n'.join(edges))
    return tree, build, cmake_build


def run(args, what):
    out = subprocess.run(args, capture_output=True, text=True)
    if out.returncode != 0:
        print(f'{what} failed:\n{out.stdout}{out.stderr}')
        sys.exit(1)


def main():
    scratch = tempfile.mkdtemp(prefix='layers-')
    try:
        trees = {}
        for name, injected in (('clean', False), ('all', True)):
            trees[name] = make_tree(os.path.join(scratch, name), injected)
        # Both builds at once: CMake's configure of each, then Ninja's.
        procs = []
        for name, (tree, build, cmake_build) in trees.items():
            procs.append((f'configuring the {name} tree', subprocess.Popen(
                [cmake, '-S', tree, '-B', cmake_build, '-G', 'Ninja', f'-DCMAKE_MAKE_PROGRAM={ninja}'],
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)))
            procs.append((f'preprocessing the {name} tree (every injection must compile)', subprocess.Popen(
                [ninja, '-C', build], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)))
        failed = []
        for what, p in procs:
            out, _ = p.communicate()
            if p.returncode != 0:
                failed.append(f'{what} failed:\n{out}')
        if failed:
            print('\n'.join(failed))
            return 1
        # One source changed after its build.
        tree = trees['all'][0]
        changed = os.path.join(tree, CHANGED[0])
        write(changed, CHANGED[2])
        later = os.stat(changed).st_mtime + 10
        os.utime(changed, (later, later))

        def judge(name):
            tree, build, cmake_build = trees[name]
            out = subprocess.run([sys.executable, check, tree, build,
                                  os.path.join(cmake_build, 'layer-targets.txt'), ninja],
                                 capture_output=True, text=True)
            return out.returncode, out.stdout + out.stderr

        code, report = judge('clean')
        if code != 0:
            print(f'a clean tree fails:\n{report}')
            return 1
        code, report = judge('all')
        if code == 0:
            print(f'a tree with includes and links against the layer order passes:\n{report}')
            return 1
        keys = [rel for rel, _ in INJECTED] + [t for t, _ in LINKS] + [UNBUILT[0], CHANGED[0]]
        lines = [l for l in report.splitlines()[1:] if l.strip()]
        missed = [k for k in keys if not any(l.startswith(k + ':') and REASONS.get(k, '') in l for l in lines)]
        extra = [l for l in lines if not any(l.startswith(k + ':') for k in keys)]
        if missed or extra:
            print('\n'.join([f'not caught: {k} {REASONS.get(k, "")}' for k in missed] + [f'reported, not injected: {l}' for l in extra]))
            print(f'the report:\n{report}')
            return 1
        print(f'Every one of the {len(keys)} injections against the layer order is caught.')
        return 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
