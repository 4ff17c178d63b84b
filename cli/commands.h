// The subcommands. Each takes the context with its arguments parsed and
// returns the exit status (0 success, 1 failure with the message written).
#pragma once

#include "cli/context.h"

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
int CmdRecover(Context& ctx);
int CmdCopyCard(Context& ctx);
int CmdPasteCard(Context& ctx);
int CmdSearch(Context& ctx);
int CmdSet(Context& ctx);
int CmdTypes(Context& ctx);
int CmdMv(Context& ctx);

// show's --field: prints the one value of `card` that the option names.
int ShowField(Context& ctx, WalletDocument* doc, const CardRecord& card);

}  // namespace cli
}  // namespace sb
