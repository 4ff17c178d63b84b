#include "platform/dialog_tag.h"

#include <memory>

namespace sb {
namespace {

constexpr wchar_t kTemplateProp[] = L"SafebinderMax.Template";
constexpr wchar_t kRelayProp[] = L"SafebinderMax.DialogRelay";

struct Relay {
  DLGPROC proc;
  LPARAM param;
  UINT templateId;
  bool heap;              // modeless: freed when its window goes
  bool* adopted;          // set while creation runs, so the creator knows
};

// Stands between the dialog manager and the program's procedure: it tags the
// window at WM_INITDIALOG and hands every later message on unchanged.
INT_PTR CALLBACK RelayProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Relay* relay = static_cast<Relay*>(GetPropW(hwnd, kRelayProp));
  if (msg == WM_INITDIALOG) {
    relay = reinterpret_cast<Relay*>(lParam);
    SetPropW(hwnd, kRelayProp, relay);
    if (relay->adopted) *relay->adopted = true;
    TagDialogTemplate(hwnd, relay->templateId);
    return relay->proc(hwnd, msg, wParam, relay->param);
  }
  if (!relay) return FALSE;
  INT_PTR r = relay->proc(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    RemovePropW(hwnd, kRelayProp);
    RemovePropW(hwnd, kTemplateProp);
    if (relay->heap) std::unique_ptr<Relay>{relay};  // a modeless dialog's, made for its window
  }
  return r;
}

const DLGTEMPLATE* FindTemplate(HINSTANCE inst, UINT id) {
  HRSRC res = FindResourceW(inst, MAKEINTRESOURCEW(id), reinterpret_cast<LPCWSTR>(RT_DIALOG));
  if (!res) return nullptr;
  HGLOBAL data = LoadResource(inst, res);
  return data ? static_cast<const DLGTEMPLATE*>(LockResource(data)) : nullptr;
}

}  // namespace

void TagDialogTemplate(HWND dialog, UINT templateId) {
  SetPropW(dialog, kTemplateProp, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(templateId)));
}

UINT DialogTemplateOf(HWND dialog) {
  return static_cast<UINT>(reinterpret_cast<UINT_PTR>(GetPropW(dialog, kTemplateProp)));
}

INT_PTR RunTemplateDialog(HINSTANCE inst, UINT templateId, HWND owner, DLGPROC proc, LPARAM param) {
  const DLGTEMPLATE* tmpl = FindTemplate(inst, templateId);
  if (!tmpl || !proc) return -1;
  // A modal dialog's window is gone when the call returns, so the relay can
  // live here.
  Relay relay{proc, param, templateId, false, nullptr};
  return DialogBoxIndirectParamW(inst, tmpl, owner, RelayProc, reinterpret_cast<LPARAM>(&relay));
}

HWND CreateTemplateDialog(HINSTANCE inst, UINT templateId, HWND owner, DLGPROC proc, LPARAM param) {
  const DLGTEMPLATE* tmpl = FindTemplate(inst, templateId);
  if (!tmpl || !proc) return nullptr;
  bool adopted = false;
  auto relay = std::make_unique<Relay>(Relay{proc, param, templateId, true, &adopted});
  HWND dlg = CreateDialogIndirectParamW(inst, tmpl, owner, RelayProc, reinterpret_cast<LPARAM>(relay.get()));
  if (dlg) relay->adopted = nullptr;
  // Once a window held it, its WM_NCDESTROY frees it (also when creation
  // failed after WM_INITDIALOG); otherwise it goes here.
  if (dlg || adopted) relay.release();
  return dlg;
}

}  // namespace sb
