#!/usr/bin/env python3
"""Builds the string table from res/resource.h and res/strings/*.txt.

Each .txt line is `IDS_NAME "text"` (one or more quoted pieces, joined), with
the escapes \\n \\r \\t \\" and \\\\; `#` starts a comment outside quotes.
The name must be an IDS_ constant of resource.h. Unknown names, a name given
twice, two IDS_ constants with one number and bad escapes fail the build.

Writes a C++ source with the sorted table behind sb::BuiltinResText and, when
asked, an .rc STRINGTABLE in which every string carries its terminating NUL.
"""
import argparse
import re
import sys

DEFINE_RE = re.compile(r'^\s*#\s*define\s+([A-Za-z_][A-Za-z0-9_]*)\s+(\S+)\s*(?:/\*.*\*/|//.*)?$')
ESCAPES = {'n': '\n', 'r': '\r', 't': '\t', '"': '"', '\\': '\\'}


class GenError(Exception):
    pass


def read_header(path):
    """Returns {name: number} for every IDS_ define; checks numbers are unique per kind."""
    ids = {}
    by_kind = {}
    with open(path, encoding='utf-8') as f:
        for lineno, line in enumerate(f, 1):
            m = DEFINE_RE.match(line)
            if not m:
                continue
            name, value = m.group(1), m.group(2)
            if name.startswith('SB_RESOURCE_H'):
                continue
            try:
                number = int(value, 0)
            except ValueError:
                raise GenError(f'{path}:{lineno}: {name} is not a plain number: {value}')
            kind = name.split('_', 1)[0]
            seen = by_kind.setdefault(kind, {})
            if number in seen:
                raise GenError(f'{path}:{lineno}: {name} has the number {number} of {seen[number]}')
            seen[number] = name
            if kind == 'IDS':
                if name in ids:
                    raise GenError(f'{path}:{lineno}: {name} defined twice')
                if not 0 < number < 65536:
                    raise GenError(f'{path}:{lineno}: {name} = {number} is outside 1..65535')
                ids[name] = number
    return ids


def parse_quoted(text, pos, where):
    """Parses one quoted piece starting at text[pos] == '"'; returns (value, next position)."""
    out = []
    i = pos + 1
    while i < len(text):
        c = text[i]
        if c == '"':
            return ''.join(out), i + 1
        if c == '\\':
            if i + 1 >= len(text) or text[i + 1] not in ESCAPES:
                bad = text[i:i + 2]
                raise GenError(f'{where}: bad escape {bad!r}')
            out.append(ESCAPES[text[i + 1]])
            i += 2
            continue
        out.append(c)
        i += 1
    raise GenError(f'{where}: unterminated string')


def parse_line(line, where):
    """Returns (name, text) or None for a blank or comment line."""
    stripped = line.strip()
    if not stripped or stripped.startswith('#'):
        return None
    m = re.match(r'([A-Za-z_][A-Za-z0-9_]*)\s+', stripped)
    if not m or m.end() >= len(stripped) or stripped[m.end()] != '"':
        raise GenError(f'{where}: expected IDS_NAME "text"')
    name = m.group(1)
    pos = m.end()
    pieces = []
    while pos < len(stripped):
        if stripped[pos] == '"':
            value, pos = parse_quoted(stripped, pos, where)
            pieces.append(value)
        elif stripped[pos] in ' \t':
            pos += 1
        elif stripped[pos] == '#':
            break
        else:
            raise GenError(f'{where}: unexpected text after the string')
    return name, ''.join(pieces)


def read_strings(paths, ids):
    table = {}
    names = {}
    for path in paths:
        with open(path, encoding='utf-8') as f:
            for lineno, line in enumerate(f, 1):
                where = f'{path}:{lineno}'
                parsed = parse_line(line, where)
                if parsed is None:
                    continue
                name, text = parsed
                if name not in ids:
                    raise GenError(f'{where}: unknown string name {name}')
                if name in names:
                    raise GenError(f'{where}: {name} already given at {names[name]}')
                if '\0' in text:
                    raise GenError(f'{where}: NUL inside a string')
                names[name] = where
                table[ids[name]] = (name, text)
    return table


def utf16_units(text):
    data = text.encode('utf-16-le')
    return [data[i] | (data[i + 1] << 8) for i in range(0, len(data), 2)]


def cpp_literal(text):
    # Hex escapes run on while hex digits follow, so the literal is split
    # after one when the next character is a hex digit.
    out = []
    units = utf16_units(text)
    for i, u in enumerate(units):
        ch = chr(u)
        if ch == '"' or ch == '\\':
            out.append('\\' + ch)
        elif 0x20 <= u < 0x7F and ch != '?':
            out.append(ch)
        else:
            out.append('\\x%04x' % u)
            if i + 1 < len(units) and chr(units[i + 1]) in '0123456789abcdefABCDEF':
                out.append('" u"')
    return 'u"' + ''.join(out) + '"'


def rc_literal(text):
    # windres reads \xNNNN in wide strings as exactly four hex digits; it does
    # not honour a UTF-8 code page, so everything but plain ASCII is escaped.
    out = []
    for u in utf16_units(text):
        ch = chr(u)
        if 0x20 <= u < 0x7F and ch not in '"\\':
            out.append(ch)
        else:
            out.append('\\x%04x' % u)
    return 'L"' + ''.join(out) + '\\0"'


def write_cpp(path, table):
    lines = [
        '// Generated from res/resource.h and res/strings/*.txt; do not edit.',
        '#include "res/res_text.h"',
        '',
        '#include <cstddef>',
        '',
        'namespace sb {',
        'namespace {',
        '',
        'struct Entry {',
        '  uint32_t id;',
        '  const char16_t* text;',
        '};',
        '',
        'const Entry kTable[] = {',
    ]
    for number in sorted(table):
        name, text = table[number]
        lines.append(f'    {{{number}, {cpp_literal(text)}}},  // {name}')
    lines += [
        '};',
        '',
        '}  // namespace',
        '',
        'const char16_t* BuiltinResText(uint32_t id) {',
        '  size_t lo = 0;',
        '  size_t hi = sizeof kTable / sizeof kTable[0];',
        '  while (lo < hi) {',
        '    size_t mid = lo + (hi - lo) / 2;',
        '    if (kTable[mid].id == id) return kTable[mid].text;',
        '    if (kTable[mid].id < id)',
        '      lo = mid + 1;',
        '    else',
        '      hi = mid;',
        '  }',
        '  return u"";',
        '}',
        '',
        '}  // namespace sb',
        '',
    ]
    write_if_changed(path, '\n'.join(lines))


def write_rc(path, table):
    lines = ['// Generated from res/resource.h and res/strings/*.txt; do not edit.',
             'STRINGTABLE', 'BEGIN']
    for number in sorted(table):
        name, text = table[number]
        lines.append(f'  {number}, {rc_literal(text)}')
    lines += ['END', '']
    write_if_changed(path, '\n'.join(lines))


def write_if_changed(path, content):
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == content:
                return
    except OSError:
        pass
    with open(path, 'w', encoding='utf-8', newline='\n') as f:
        f.write(content)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--header', required=True)
    ap.add_argument('--cpp', required=True)
    ap.add_argument('--rc')
    ap.add_argument('strings', nargs='+')
    args = ap.parse_args()
    try:
        ids = read_header(args.header)
        table = read_strings(sorted(args.strings), ids)
    except (GenError, OSError, UnicodeDecodeError) as e:
        print(f'gen_strings: {e}', file=sys.stderr)
        return 1
    write_cpp(args.cpp, table)
    if args.rc:
        write_rc(args.rc, table)
    return 0


if __name__ == '__main__':
    sys.exit(main())
