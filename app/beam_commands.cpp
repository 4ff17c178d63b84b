/*
 * Carries out the two beaming commands on the current selection and enters them in the shell's
 * extension record. Sending needs a current card and receiving a current category; an id of zero
 * ends either one quietly. The views change only after ReceiveCard has returned an id.
 */
#include "app/beam_commands.h"

#include <string>

#include "app/app_context.h"
#include "app/category_tree.h"
#include "app/main_window.h"
#include "app/selection.h"
#include "beam_win32/beaming.h"
#include "platform/wide.h"

namespace sb {

void BeamCurrentCard(HWND mainWindow) {
  const uint32_t card = CurrentSelection(mainWindow).cardId;
  if (card) BeamCard(ContextOf(mainWindow).wallet, card, mainWindow);
}

void ReceiveIntoCurrentCategory(HWND mainWindow) {
  const uint32_t category = CurrentSelection(mainWindow).categoryId;
  if (!category) return;
  CardRecord stored;
  const uint32_t id = ReceiveCard(ContextOf(mainWindow).wallet, category, mainWindow, &stored);
  if (!id) return;
  HWND tree = CategoryTreeOf(mainWindow);
  HTREEITEM categoryItem = FindCategoryItem(tree, category);
  if (!categoryItem) return;
  const std::wstring name = ToW(FixedText(stored.name));
  const int icon = static_cast<int>(stored.icon);
  HTREEITEM item = AddCardItem(tree, categoryItem, id, name.c_str(), icon);
  // The tree gets its item in either view, but only the view in use takes the selection;
  // AddListCard selects its new item itself.
  if (InCardView(mainWindow))
    AddListCard(CardListOf(mainWindow), id, name.c_str(), icon);
  else if (item)
    SelectTreeItem(tree, item);
}

void AddBeaming(ShellExtensions* parts) {
  parts->beamCard = &BeamCurrentCard;
  parts->receiveCard = &ReceiveIntoCurrentCategory;
}

}  // namespace sb
