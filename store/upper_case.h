// Upper case of one UTF-16 code unit, the one mapping every case-insensitive
// comparison of the program and the CLI uses, so both find the same cards on
// every host whatever its locale.
//
// The mapping: Unicode 14.0's simple upper-case mapping (UnicodeData.txt
// field 12) restricted to code units, with the one-to-one mappings only.
// Surrogates, units without an upper case and letters whose upper case is
// several letters (U+00DF) or lies outside the 16-bit range map to
// themselves; no unit other than 0 maps to 0. The table comes from
// store/gen_upper_table.py.
//
// Threads: any; no state beyond the table, made once on first use.
#pragma once

namespace sb {

// The whole mapping as 65,536 entries, for loops that look up every unit.
const char16_t* UpperTable();

inline char16_t UpperUnit(char16_t c) { return UpperTable()[c]; }

}  // namespace sb
