#!/usr/bin/env python3
"""Runs every ```console block of the given Markdown files as a reader would.

Each "$ " line (joined with the lines its trailing backslashes continue) is
run by bash in a fresh folder per file, with the built programs first on
PATH; it must succeed, and what it prints on standard output must be the
lines below it, up to the next "$ " line. `export NAME=VALUE` and `cd DIR`
lines change what the later lines of the same file see, as in a terminal.

A hidden line before a block tells what a reader's terminal would give:
  <!-- doc-test: env NAME=VALUE -->   set for the following blocks
  <!-- doc-test: skip -->             the next block is not run (it needs
                                      a display, a device or a person)
Usage: run_doc_blocks.py --bin DIR FILE.md...
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile

MARK = re.compile(r'^<!-- doc-test: (.*) -->$')


def blocks(path):
    """Yields (line number, commands, env settings, skip) for each console block."""
    env, skip, block, start = {}, False, None, 0
    with open(path, encoding='utf-8') as f:
        lines = f.read().split('\n')
    for n, line in enumerate(lines, 1):
        if block is None:
            m = MARK.match(line.strip())
            if m:
                word, _, rest = m.group(1).partition(' ')
                if word == 'env':
                    name, _, value = rest.partition('=')
                    env[name] = value
                elif word == 'skip':
                    skip = True
                else:
                    raise SystemExit(f'{path}:{n}: unknown doc-test mark {m.group(1)!r}')
            elif line.strip() == '```console':
                block, start = [], n
        elif line.strip() == '```':
            yield start, parse(path, start, block), dict(env), skip
            block, skip = None, False
        else:
            block.append(line)
    if block is not None:
        raise SystemExit(f'{path}:{start}: the console block has no end')


def parse(path, start, lines):
    """The block's commands, each with the output it must print."""
    commands, i = [], 0
    while i < len(lines):
        if not lines[i].startswith('$ '):
            raise SystemExit(f'{path}:{start + 1 + i}: expected a "$ " line, found {lines[i]!r}')
        first, command = i, lines[i][2:]
        while command.endswith('\\') and i + 1 < len(lines):
            i += 1
            command += '\n' + lines[i]  # bash joins the lines itself
        i += 1
        out = []
        while i < len(lines) and not lines[i].startswith('$ '):
            out.append(lines[i])
            i += 1
        commands.append((start + 1 + first, command, ''.join(l + '\n' for l in out)))
    return commands


def main():
    args = sys.argv[1:]
    if len(args) < 3 or args[0] != '--bin':
        raise SystemExit(__doc__)
    bindir, files = os.path.abspath(args[1]), args[2:]
    failures, ran = 0, 0
    for path in files:
        with tempfile.TemporaryDirectory(prefix='doc-test-') as work:
            cwd = work
            env = dict(os.environ, PATH=bindir + os.pathsep + os.environ.get('PATH', ''), HOME=work)
            env.pop('SAFEBINDER_PASSWORD', None)
            for start, commands, settings, skip in blocks(path):
                if skip:
                    continue
                env.update(settings)
                for line, command, expected in commands:
                    words = shlex.split(command) if '\n' not in command else []
                    if words[:1] == ['export'] and len(words) == 2 and '=' in words[1]:
                        name, _, value = words[1].partition('=')
                        env[name] = os.path.expandvars(value)
                        continue
                    if words[:1] == ['cd'] and len(words) == 2:
                        cwd = os.path.join(cwd, words[1])
                        continue
                    r = subprocess.run(['bash', '-c', command], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                       capture_output=True, text=True, timeout=120)
                    ran += 1
                    if r.returncode != 0 or r.stdout != expected:
                        failures += 1
                        print(f'{path}:{line}: $ {command}')
                        print(f'  exit status {r.returncode}')
                        print('  expected:\n' + ''.join('    ' + l + '\n' for l in expected.splitlines()))
                        print('  printed:\n' + ''.join('    ' + l + '\n' for l in r.stdout.splitlines()))
                        if r.stderr:
                            print('  on standard error:\n' + ''.join('    ' + l + '\n' for l in r.stderr.splitlines()))
    print(f'{ran} commands run, {failures} failed')
    if ran == 0:
        print('no command ran: the files have no console block')
        return 1
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
