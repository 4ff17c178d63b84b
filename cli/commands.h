// The subcommands. Each takes the context with its arguments parsed and
// returns the exit status (0 success, 1 failure with the message written).
#pragma once

#include <vector>

#include "cli/context.h"
#include "store/field_buffer.h"

namespace sb {
namespace cli {

int CmdCreate(Context& ctx);
int CmdInfo(Context& ctx);
int CmdLs(Context& ctx);
int CmdAddCategory(Context& ctx);
int CmdAddCard(Context& ctx);
int CmdShow(Context& ctx);
int CmdEditCard(Context& ctx);
int CmdRm(Context& ctx);
int CmdProtect(Context& ctx);
int CmdPasswd(Context& ctx);
int CmdCheck(Context& ctx);
int CmdForms(Context& ctx);
int CmdExport(Context& ctx);
int CmdImport(Context& ctx);
int CmdRecover(Context& ctx);
int CmdCopyCard(Context& ctx);
int CmdPasteCard(Context& ctx);
int CmdSearch(Context& ctx);
int CmdSet(Context& ctx);
int CmdTypes(Context& ctx);
int CmdMv(Context& ctx);
int CmdBeam(Context& ctx);
int CmdGenerate(Context& ctx);
int CmdClip(Context& ctx);
int CmdEditCategory(Context& ctx);
int CmdShell(Context& ctx);
int CmdEstimate(Context& ctx);
// Warns on standard error when a new wallet password is weak, saying why it
// matters for this file.
void WarnIfWeak(Context& ctx, const std::u16string& password);

// Whether a card type has hidden fields, and the warning that a category of
// it that is not protected keeps their values in the clear.
bool TypeHasHiddenFields(const CardTypeView& type);
void WarnUnprotectedHiddenFields(Context& ctx, const CardTypeView& type);

// --length, --words, --no-symbols and --separator of generate and of
// add-card's and edit-card's --generate.
struct GeneratorOptions;
bool GeneratorArgs(Context& ctx, GeneratorOptions* options);

int CmdAttach(Context& ctx);
int CmdDetach(Context& ctx);
int CmdExtract(Context& ctx);

// show's --field: prints the one value of `card` that the option names.
int ShowField(Context& ctx, WalletDocument* doc, const CardRecord& card);

// Reads a card with its items, asking for the password where it is needed.
bool ReadWholeCard(Context& ctx, WalletDocument* doc, uint32_t id, CardRecord* card,
                   std::vector<CardItem>* items);
// Stores the card with these items (in `type`'s order; null keeps theirs)
// through SaveCard; *id is the stored id.
bool SaveItems(Context& ctx, WalletDocument* doc, CardRecord* card, const std::vector<CardItem>& items,
               const CardTypeView* type, uint32_t* id);

// show's lines and JSON members for the card's picture and sound.
class JsonWriter;
void PrintAttachments(Context& ctx, const CardRecord& card, const std::vector<CardItem>& items);
void AttachmentsJson(const CardRecord& card, const std::vector<CardItem>& items, JsonWriter* j);

}  // namespace cli
}  // namespace sb
