#!/usr/bin/env python3
"""The string generator refuses bad sources and writes what it is given."""
import os
import subprocess
import sys
import tempfile
import unittest

GEN = sys.argv.pop(1)

HEADER = '#define IDS_A 10\n#define IDS_B 11\n#define IDB_X 10\n'


class GenStrings(unittest.TestCase):
    def run_gen(self, header, strings):
        with tempfile.TemporaryDirectory() as d:
            h = os.path.join(d, 'resource.h')
            with open(h, 'w', encoding='utf-8') as f:
                f.write(header)
            txt = os.path.join(d, 's.txt')
            with open(txt, 'w', encoding='utf-8') as f:
                f.write(strings)
            cpp, rc = os.path.join(d, 'o.cpp'), os.path.join(d, 'o.rc')
            p = subprocess.run([sys.executable, GEN, '--header', h, '--cpp', cpp, '--rc', rc, txt],
                               capture_output=True, text=True)
            out = (open(cpp, encoding='utf-8').read(), open(rc, encoding='utf-8').read()) \
                if p.returncode == 0 else None
            return p.returncode, p.stderr, out

    def test_refusals(self):
        cases = [
            ('unknown name', HEADER, 'IDS_C "x"\n', 'unknown string name'),
            ('name twice', HEADER, 'IDS_A "x"\nIDS_A "y"\n', 'already given'),
            ('number twice', HEADER + '#define IDS_C 11\n', 'IDS_A "x"\n', 'has the number 11'),
            ('bad escape', HEADER, 'IDS_A "a\\qb"\n', 'bad escape'),
            ('unterminated', HEADER, 'IDS_A "abc\n', 'unterminated'),
            ('no quotes', HEADER, 'IDS_A abc\n', 'expected'),
            ('trailing text', HEADER, 'IDS_A "a" b\n', 'unexpected text'),
            ('not a number', '#define IDS_A FOO\n', 'IDS_A "x"\n', 'not a plain number'),
            ('out of range', '#define IDS_A 70000\n', 'IDS_A "x"\n', 'outside'),
        ]
        for what, header, strings, message in cases:
            with self.subTest(what):
                rc, err, _ = self.run_gen(header, strings)
                self.assertNotEqual(0, rc)
                self.assertIn(message, err)

    def test_output(self):
        rc, err, out = self.run_gen(
            HEADER, '# comment\n\nIDS_B "caf\u00e9 \\"q\\" 1" "\\n2"  # tail\nIDS_A "x\\\\y\\t"\n')
        self.assertEqual(0, rc, err)
        cpp, rcfile = out
        # Sorted by number; hex escapes are closed before a following hex digit.
        self.assertLess(cpp.index('{10, u"x\\\\y\\x0009"}'), cpp.index('{11,'))
        self.assertIn('{11, u"caf\\x00e9 \\"q\\" 1\\x000a" u"2"}', cpp)
        self.assertIn('10, L"x\\x005cy\\x0009\\0"', rcfile)
        self.assertIn('11, L"caf\\x00e9 \\x0022q\\x0022 1\\x000a2\\0"', rcfile)


if __name__ == '__main__':
    unittest.main()
