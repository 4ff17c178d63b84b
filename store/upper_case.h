// Upper case of one UTF-16 code unit, the one mapping every case-insensitive
// comparison of the program and the CLI uses, so both find the same cards on
// every host whatever its locale.
//
// The mapping: Unicode 14.0's simple upper-case mapping (UnicodeData.txt
// field 12) restricted to code units, with the one-to-one mappings only.
// Surrogates, units without an upper case and letters whose upper case is
// several letters (U+00DF) or lies outside the 16-bit range map to
// themselves. The table comes from store/gen_upper_table.py.
//
// Threads: any; no state.
#pragma once

namespace sb {

char16_t UpperUnit(char16_t c);

}  // namespace sb
