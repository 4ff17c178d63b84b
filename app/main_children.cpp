/*
 * Looks the child windows up by id on every call, so a destroyed child gives null and the view
 * mode always follows from the windows themselves, with no stored flag to keep in step.
 */
#include "app/main_children.h"

#include "app/messages.h"
#include "res/resource.h"

namespace sb {
namespace {

HWND Child(HWND hwnd, int id) { return GetDlgItem(hwnd, id); }

}  // namespace

bool InDocumentListMode(HWND hwnd) { return DocumentListOf(hwnd) != nullptr; }
bool InCardView(HWND hwnd) { return IsWindowVisible(CardListOf(hwnd)) != FALSE; }
HWND DocumentListOf(HWND hwnd) { return Child(hwnd, IDC_DOCUMENT_LIST); }
HWND NavBarOf(HWND hwnd) { return Child(hwnd, IDC_NAVBAR); }
HWND CategoryTreeOf(HWND hwnd) { return Child(hwnd, IDC_CATEGORY_TREE); }
HWND CardListOf(HWND hwnd) { return Child(hwnd, IDC_CARD_LIST); }

}  // namespace sb
