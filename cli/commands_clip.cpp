// clip: one value of a card to the system clipboard, cleared after a while
// if the clipboard still holds it. The value is never printed; the wallet is
// closed before the wait, so nothing else is kept from it meanwhile.
#include <ostream>

#include "cli/commands.h"
#include "cli/names.h"
#include "cli/text.h"
#include "store/field_buffer.h"

namespace sb {
namespace cli {
namespace {

constexpr uint32_t kDefaultClipSeconds = 10;
constexpr uint32_t kMaxClipSeconds = 86400;

struct Picked {
  std::u16string label;
  std::u16string value;
};

// --field, else the first hidden field with a value, else the first field
// with one.
bool PickField(Context& ctx, const CardRecord& card, const std::vector<CardItem>& items, Picked* out) {
  CardTypeView view;
  if (!ResolveCardType(card.cardTypeKey, &view)) {
    return Fail(ctx, "card type " + std::to_string(card.cardTypeKey) + " is unknown; load it with --forms FILE",
                kExitNotFound),
           false;
  }
  auto valueOf = [&items](uint32_t key) {
    const CardItem* item = FindItem(items, key);
    return item != nullptr ? ItemText(*item) : std::u16string();
  };
  if (const std::string* arg = ctx.args.Value("--field")) {
    const CardTypeFieldView* field = nullptr;
    const Lookup l = LookUpField(view, *arg, &field);
    if (!l.found()) return FailLookup(ctx, l), false;
    *out = {FieldLabel(*field), valueOf(field->key)};
  } else {
    for (int pass = 0; pass < 2 && out->value.empty(); ++pass) {
      for (const CardTypeFieldView& f : view.fields) {
        if (pass == 0 && !f.hidden) continue;
        std::u16string v = valueOf(f.key);
        if (v.empty()) continue;
        *out = {FieldLabel(f), v};
        break;
      }
    }
    if (out->value.empty()) return Fail(ctx, "the card has no value to copy", kExitNotFound), false;
  }
  if (out->value.empty()) {
    return Fail(ctx, "field \"" + PrintableText(out->label) + "\" is empty; nothing was copied", kExitNotFound),
           false;
  }
  return true;
}

}  // namespace

int CmdClip(Context& ctx) {
  uint32_t seconds = kDefaultClipSeconds;
  if (const std::string* v = ctx.args.Value("--seconds")) {
    if (!ArgNumber(ctx, *v, "--seconds", &seconds)) return 1;
    if (seconds > kMaxClipSeconds) return Fail(ctx, "--seconds must be from 0 to 86400", kExitUsage);
  }
  if (!ctx.host.clipboardPut || !ctx.host.clipboardGet || !ctx.host.clipboardClear)
    return Fail(ctx, "there is no clipboard here");
  if (!LoadFormsOption(ctx)) return 1;
  SecureBytes copied;
  Picked picked;
  std::string cardName;
  {
    WalletDocument doc;
    if (!OpenExisting(ctx, ctx.args.positional[0], &doc, true)) return 1;
    CardRecord card;
    if (!CardArg(ctx, &doc, ctx.args.positional[1], &card)) return 1;
    std::vector<CardItem> items;
    if (!ReadWholeCard(ctx, &doc, card.id, &card, &items)) return 1;
    if (!PickField(ctx, card, items, &picked)) return 1;
    cardName = PrintableText(FixedText(card.name));
    std::string utf8 = Utf16ToUtf8(picked.value);
    copied.assign(utf8.begin(), utf8.end());
    WipeMemory(&utf8[0], utf8.size());
    WipeMemory(&picked.value[0], picked.value.size() * sizeof(char16_t));
  }
  // Ctrl-C from the moment the value is on the clipboard clears it rather
  // than leaving it there.
  struct Catching {
    const CliHost& host;
    explicit Catching(const CliHost& h) : host(h) {
      if (host.catchInterrupts) host.catchInterrupts(true);
    }
    ~Catching() {
      if (host.catchInterrupts) host.catchInterrupts(false);
    }
  } catching(ctx.host);
  std::string error;
  if (!ctx.host.clipboardPut(copied, &error)) return Fail(ctx, error);
  const std::string what = "\"" + PrintableText(picked.label) + "\" of " + cardName;
  if (seconds == 0) {
    ctx.out << "Copied " << what << " to the clipboard; it stays there.\n";
    return 0;
  }
  ctx.out << "Copied " << what << " to the clipboard; it is cleared in " << seconds
          << (seconds == 1 ? " second" : " seconds") << " (Ctrl-C clears it now).\n";
  ctx.out.flush();
  ctx.host.waitOrInterrupt(static_cast<int>(seconds) * 1000);
  // Only our own value is taken away: what another program put there since stays.
  SecureBytes now;
  if (!ctx.host.clipboardGet(&now) || now != copied) {
    ctx.out << "The clipboard holds something else now; it was left as it is.\n";
    return 0;
  }
  if (!ctx.host.clipboardClear(&error)) return Fail(ctx, "the clipboard could not be cleared: " + error);
  ctx.out << "The clipboard was cleared.\n";
  return 0;
}

}  // namespace cli
}  // namespace sb
