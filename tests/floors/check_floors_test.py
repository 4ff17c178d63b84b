#!/usr/bin/env python3
"""Tests of scripts/check-floors on small trees made for each fault."""
import importlib.machinery
import importlib.util
import os
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check-floors")
_loader = importlib.machinery.SourceFileLoader("check_floors", SCRIPT)
_spec = importlib.util.spec_from_loader("check_floors", _loader)
floors = importlib.util.module_from_spec(_spec)
_loader.exec_module(floors)

# A clean house: each floor includes and links only downward.
CLEAN = {
    "store/doc.h": "#pragma once\n#include <cstdint>\n",
    "store/doc.cpp": '#include "store/doc.h"\n#include <string>\n',
    "store_win32/file_win32.cpp": '#include <windows.h>\n#include "store/doc.h"\n',
    "store_win32/prompt.cpp": '#include <windows.h>\n#include "ui/resources.h"\n#include "platform/shell.h"\n',
    "card_model/card.h": '#pragma once\n#include "store/doc.h"\n',
    "cards/window.cpp": '#include <commctrl.h>\n#include "card_model/card.h"\n#include "ui/resources.h"\n',
    "platform/shell.h": "#pragma once\n#include <windows.h>\n",
    "ui/resources.h": '#pragma once\n#include "platform/shell.h"\n#include "res/res_text.h"\n',
    "res/res_text.h": "#pragma once\n",
    "dialogs/dialog.cpp": '#include "store_win32/prompt.h"\n#include "ui/resources.h"\n',
    "store_win32/prompt.h": "#pragma once\n",
    "app/main.cpp": '#include "dialogs/dialog.h"\n#include "cards/window.h"\n',
    "dialogs/dialog.h": "#pragma once\n",
    "cards/window.h": "#pragma once\n",
    "tests/win/t.cpp": '#include "app/main.h"\n#include <windows.h>\n',
    "app/main.h": "#pragma once\n",
    "store/CMakeLists.txt": "file(GLOB SB_STORE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)\n"
                            "add_library(sb_store STATIC ${SB_STORE_SOURCES})\n",
    "platform/owners.h": "#pragma once\nstruct PaintDc { ~PaintDc() { EndPaint(h, &ps); } };\n"
                         "inline void Free(HGDIOBJ o) { DeleteObject(o); }\n",
    "ui/draw.cpp": '#include "platform/owners.h"\n// EndPaint(hwnd, &ps) comes from the owner\n'
                   'const wchar_t* kName = L"CloseHandle(h)";\nstruct S { S(const S&) = delete; };\n'
                   'void Paint(HWND w) { PaintDc dc(w); }\n',
    "store_win32/CMakeLists.txt": "add_library(sb_store_win STATIC prompt.cpp)\n"
                                "target_link_libraries(sb_store_win PUBLIC sb_ui sb_store)\n",
    "platform/CMakeLists.txt": "add_library(sb_platform STATIC x.cpp)\ntarget_link_libraries(sb_platform PUBLIC user32)\n",
    "ui/CMakeLists.txt": "add_library(sb_ui STATIC r.cpp)\ntarget_link_libraries(sb_ui PUBLIC sb_platform sb_store)\n",
    "dialogs/CMakeLists.txt": "# the dialogs\nadd_library(sb_dialogs STATIC d.cpp)\n"
                              "target_link_libraries(sb_dialogs PUBLIC sb_store_win\n  sb_ui)\n",
    "app/CMakeLists.txt": "add_library(sb_app STATIC main.cpp)\ntarget_link_libraries(sb_app PUBLIC sb_dialogs sb_ui)\n",
    "tests/CMakeLists.txt": "sb_add_test(NAME t SOURCES t.cpp LIBS sb_app TIMEOUT 5)\n",
}


def make_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)


class CheckFloors(unittest.TestCase):
    def faults(self, changes):
        files = dict(CLEAN)
        files.update(changes)
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, files)
            return floors.check(root)

    def test_clean_house_passes(self):
        self.assertEqual(self.faults({}), [])

    def test_portable_code_with_a_win32_header_fails(self):
        cases = {
            "store/doc.cpp": "#include <windows.h>\n",
            "cli/main.cpp": "#include <winsock2.h>\n",
            "beam/proto.cpp": "#include <CommCtrl.h>\n",
            "res/res_text.cpp": "  #  include <shellapi.h>\n",
            "card_model/card.cpp": "#include <windows.h>\n",
            "store/deep/x.h": "#ifdef _WIN32\n#include <ws2tcpip.h>\n#endif\n",
        }
        for rel, text in cases.items():
            found = self.faults({rel: text})
            self.assertEqual(len(found), 1, (rel, found))
            self.assertIn(rel + ":", found[0])
            self.assertIn("Win32 header", found[0])

    def test_include_of_a_higher_floor_fails(self):
        cases = {
            "store/doc.cpp": '#include "platform/shell.h"\n',
            "cli/main.cpp": '#include "ui/resources.h"\n',
            "platform/menu.cpp": '#include "ui/resources.h"\n',
            "ui/fonts.cpp": '#include "dialogs/dialog.h"\n',
            "store_win32/export.cpp": '#include "app/main.h"\n',
            "cards/window.cpp": '#include "app/main.h"\n',
            "card_model/card.h": '#include "cards/window.h"\n',
            "store/doc.h": '#include "store_win32/prompt.h"\n',
        }
        for rel, text in cases.items():
            found = self.faults({rel: text})
            self.assertEqual(len(found), 1, (rel, found))
            self.assertIn(rel + ":1", found[0])
            self.assertIn("floor above it", found[0])

    def test_lower_target_linking_a_higher_one_fails(self):
        found = self.faults({"store_win32/CMakeLists.txt": "add_library(sb_store_win STATIC p.cpp)\n"
                                                         "target_link_libraries(sb_store_win PUBLIC sb_app)\n"})
        self.assertTrue(any("sb_store_win (subsystem) links sb_app" in f for f in found), found)

    def test_a_cycle_of_targets_fails(self):
        found = self.faults({"store_win32/CMakeLists.txt": "add_library(sb_store_win STATIC p.cpp)\n"
                                                         "target_link_libraries(sb_store_win PRIVATE sb_dialogs)\n"})
        cycles = [f for f in found if "cycle" in f]
        self.assertEqual(len(cycles), 1, found)
        self.assertIn("sb_dialogs", cycles[0])
        self.assertIn("sb_store_win", cycles[0])

    def test_an_include_circle_fails(self):
        cases = [
            # a header and its .cpp are one piece: the circle runs through both
            ({"cards/pages.h": "#pragma once\n", "cards/pages.cpp": '#include "cards/window.h"\n',
              "cards/window.cpp": '#include "cards/pages.h"\n'}, "cards/: its pieces include one another in a circle: pages, window"),
            # named beside the including file
            ({"dialogs/a.h": '#pragma once\n#include "b.h"\n', "dialogs/b.h": '#pragma once\n#include "a.h"\n'},
             "dialogs/: its pieces include one another in a circle: a, b"),
            # three pieces
            ({"app/x.cpp": '#include "app/y.h"\n', "app/y.cpp": '#include "app/z.h"\n', "app/z.cpp": '#include "app/x.h"\n',
              "app/x.h": "", "app/y.h": "", "app/z.h": ""}, "app/: its pieces include one another in a circle: x, y, z"),
            # folders of one floor
            ({"cards/window.h": '#pragma once\n#include "dialogs/dialog.h"\n',
              "dialogs/dialog.h": '#pragma once\n#include "cards/window.h"\n'},
             "the folders include one another in a circle: cards/, dialogs/"),
        ]
        for files, fault in cases:
            found = self.faults(files)
            self.assertEqual(found, [fault], files)

    def test_a_chain_without_a_circle_passes(self):
        found = self.faults({"app/views.h": '#pragma once\n#include "app/children.h"\n', "app/children.h": "",
                             "app/views.cpp": '#include "app/views.h"\n#include "app/views.h"\n',
                             "app/main.cpp": '#include "app/views.h"\n#include "app/children.h"\n'})
        self.assertEqual(found, [])

    def test_a_raw_free_outside_the_owners_fails(self):
        cases = {
            "app/settings.cpp": ("  RegCloseKey(key);\n", "RegCloseKey"),
            "ui/colour.cpp": ("void P(HWND h) {\n  EndPaint(h, &ps); }\n", "EndPaint"),
            "cards/draw.cpp": ("x; ::DeleteObject(pen);\n", "DeleteObject"),
            "store_win32/file.cpp": ("~F() { CloseHandle(h_); }\n", "CloseHandle"),
            "beam_win32/sock.cpp": ("if (s) closesocket(s);\n", "closesocket"),
            "store/file_posix.cpp": ("std::free(full);\n", "free"),
            "platform/tap.cpp": ("case WM_NCDESTROY:\n  delete s;\n", "delete"),
            "setup/bar.cpp": ("  delete[] bars;\n", "delete"),
        }
        for rel, (text, what) in cases.items():
            found = self.faults({rel: "// the owner frees it\n" + text})
            self.assertEqual(len(found), 1, (rel, found))
            self.assertIn(rel + ":", found[0])
            self.assertIn(what + " by hand", found[0])

    def test_owners_comments_strings_and_deleted_members_are_not_raw_frees(self):
        found = self.faults({"ui/window_state.h": "#pragma once\ninline void Drop(S* s) { delete s; }\n",
                             "tests/win/t.cpp": "void F() { CloseHandle(h); delete p; }\n",
                             "ui/other.cpp": "void Keep() { freeze(x); my_free(y); obj.free(z); }\n"})
        self.assertEqual(found, [])

    def test_a_target_compiling_a_source_of_another_floor_fails(self):
        cases = {
            "store/CMakeLists.txt": ("set(S doc.cpp)\nif(WIN32)\n  list(APPEND S ${CMAKE_SOURCE_DIR}/store_win32/file_win32.cpp)\n"
                                     "endif()\nadd_library(sb_store STATIC ${S})\n", "store_win32/file_win32.cpp"),
            "cli/CMakeLists.txt": ("add_library(sb_cli STATIC main.cpp ../cli_win32/platform_win32.cpp)\n",
                                   "cli_win32/platform_win32.cpp"),
            "platform/CMakeLists.txt": ("file(GLOB P ${CMAKE_SOURCE_DIR}/ui/*.cpp)\nadd_library(sb_platform STATIC x.cpp ${P})\n",
                                        "ui/draw.cpp"),
        }
        for cmake_file, (text, source) in cases.items():
            found = self.faults({cmake_file: text})
            self.assertEqual(len(found), 1, (cmake_file, found))
            self.assertIn(cmake_file + ":", found[0])
            self.assertIn("compiles " + source, found[0])

    def test_a_program_may_compile_a_source_of_a_lower_floor(self):
        found = self.faults({"cli/main.cpp": "int main() {}\n",
                             "cli_win32/CMakeLists.txt": "add_executable(safebinder-cli ${CMAKE_SOURCE_DIR}/cli/main.cpp)\n"})
        self.assertEqual(found, [])

    def test_tests_and_links_to_system_libraries_are_not_checked(self):
        found = self.faults({"tests/native/x.cpp": '#include "app/main.h"\n#include <windows.h>\n',
                             "bench/b.cpp": '#include "ui/resources.h"\n',
                             "platform/CMakeLists.txt": "add_library(sb_platform STATIC x.cpp)\n"
                                                        "target_link_libraries(sb_platform PUBLIC gtest comctl32)\n"})
        self.assertEqual(found, [])


if __name__ == "__main__":
    unittest.main()
