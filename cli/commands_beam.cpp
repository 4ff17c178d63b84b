// beam send and beam receive: one card to or from another device on the
// loopback IrDA contract, with the program's own protocol code. The card's
// plain data stays in memory: the beam file is never written to disk.
#include <ostream>

#include "beam/card_file.h"
#include "beam/event_queue.h"
#include "beam/protocol.h"
#include "beam/receive.h"
#include "beam/send.h"
#include "cli/beam_transport.h"
#include "cli/commands.h"
#include "cli/names.h"
#include "cli/text.h"
#include "res/res_text.h"
#include "res/resource.h"

namespace sb {
namespace cli {
namespace {

std::string Text(const QueueBeamHost::Line& line) { return Utf16ToUtf8(QueueBeamHost::LineText(line)); }

// The part before the last slash: "a/b" gives "a", "/b" gives "/", and a name without a slash
// gives ".".
std::string Folder(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// --timeout SECONDS in milliseconds; -1 when not given.
bool Timeout(Context& ctx, int* ms) {
  *ms = -1;
  const std::string* v = ctx.args.Value("--timeout");
  if (!v) return true;
  uint32_t s = 0;
  if (!ArgNumber(ctx, *v, "the timeout", &s)) return false;
  if (s == 0 || s > 86400) {
    Fail(ctx, "the timeout must be 1 to 86400 seconds", kExitUsage);
    return false;
  }
  *ms = static_cast<int>(s) * 1000;
  return true;
}

int BeamSend(Context& ctx, const std::string& wallet, const std::string& cardArg, int timeoutMs) {
  WalletDocument doc;
  if (!OpenExisting(ctx, wallet, &doc)) return 1;
  CardRecord card;
  if (!CardArg(ctx, &doc, cardArg, &card)) return 1;
  const uint32_t id = card.id;
  if (CardNeedsKey(&doc, card) && !RequireKey(ctx, &doc)) return 1;
  SecureBytes file;
  if (MakeBeamCardFile(doc, id, &file) != 1) return Fail(ctx, "cannot read card " + std::to_string(id));
  doc.Close();
  BeamTransport transport;
  std::string error;
  if (!MakeBeamTransport(false, Folder(wallet), &transport, &error)) return Fail(ctx, error);
  MemoryFileSystem fs;
  const std::u16string path = u"sbm" + std::u16string(u".card");
  fs.Put(path, file.data(), file.size());
  QueueBeamHost host;
  // No worker thread: nothing else needs this thread while the card goes.
  SendOptions options;
  options.ownWorker = false;
  SendTransfer transfer(host, *transport.connector, fs, path, options);
  if (!host.RunSend(transfer, timeoutMs)) return Fail(ctx, "timed out");
  if (!transfer.Confirmed()) return Fail(ctx, Text(host.LineAt(1)));
  ctx.out << Text(host.LineAt(1)) << "\n";
  return 0;
}

int BeamReceive(Context& ctx, const std::string& wallet, const std::string& categoryArg, int timeoutMs) {
  WalletDocument doc;
  if (!OpenExisting(ctx, wallet, &doc)) return 1;
  CategoryRecord category;
  if (!CategoryArg(ctx, &doc, categoryArg, &category)) return 1;
  const uint32_t categoryId = category.id;
  // A protected category's cards are stored encrypted: the key comes first.
  if (category.protectedFlag && !RequireKey(ctx, &doc)) return 1;
  BeamTransport transport;
  std::string error;
  if (!MakeBeamTransport(true, Folder(wallet), &transport, &error)) return Fail(ctx, error);
  MemoryFileSystem fs;
  const std::u16string path = u"sbm.tmp";
  QueueBeamHost host;
  ReceiveTransfer transfer(host, *transport.listener, fs, path, BeamFreeStorage);
  ctx.err << "safebinder-cli: waiting for a card\n";
  if (!host.RunReceive(transfer, timeoutMs)) return Fail(ctx, "timed out");
  std::shared_ptr<SecureBytes> bytes = fs.Get(path);
  if (!transfer.Verified() || !bytes) return Fail(ctx, Text(host.LineAt(1)));
  BeamCardFileStatus status;
  CardRecord stored;
  uint32_t id = StoreBeamCardFile(doc, categoryId, bytes->data(), bytes->size(), &status, &stored);
  if (status != BeamCardFileStatus::Ok) return Fail(ctx, Utf16ToUtf8(ResText(IDS_ERR_BAD_BEAMED_CARD)));
  if (!id) return Fail(ctx, "cannot store the card in " + wallet);
  // The id alone on standard output, as add-card prints it; the sentence for people on standard error.
  ctx.out << id << "\n";
  ctx.err << "safebinder-cli: received card " << id << " \"" << PrintableText(FixedText(stored.name))
          << "\" into category " << categoryId << " \"" << PrintableText(FixedText(category.name)) << "\"\n";
  return 0;
}

}  // namespace

int CmdBeam(Context& ctx) {
  const std::string& mode = ctx.args.positional[0];
  int timeoutMs;
  if (!Timeout(ctx, &timeoutMs)) return 1;
  if (mode == "send") return BeamSend(ctx, ctx.args.positional[1], ctx.args.positional[2], timeoutMs);
  if (mode == "receive") return BeamReceive(ctx, ctx.args.positional[1], ctx.args.positional[2], timeoutMs);
  return Fail(ctx, "beam: send or receive, not " + mode, kExitUsage);
}

}  // namespace cli
}  // namespace sb
