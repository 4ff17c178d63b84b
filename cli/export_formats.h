// The export's other formats, for other password managers and for scripts:
//   csv          KeePassXC's CSV columns ("Group","Title","Username","Password",
//                "URL","Notes","TOTP","Icon","Last Modified","Created"), one
//                row per card; fields without a column go into Notes as
//                "Label: value" lines;
//   keepass-xml  KeePass 2 XML that keepassxc-cli import reads: each category
//                a group under the root, each card an entry, each field a
//                String (hidden ones ProtectInMemory), the picture and sound
//                as attachments;
//   json         our own form, described in README.md.
// One walk over the wallet's records plans the order (categories in file
// order, each with its cards in file order); then each card is read,
// written to the sink and dropped, so memory follows one card.
//
// Protected cards need the document's key (the command asks first).
// Threads: the command's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "store/export_text.h"

namespace sb {
class WalletDocument;

namespace cli {

enum class ExportFormat { Text, Csv, Json, KeePassXml };
// "text", "csv", "json", "keepass-xml"; false for another name.
bool ExportFormatByName(const std::string& name, ExportFormat* out);

// Writes the wallet in `format` (not Text) to the sink. NoCategories for a
// wallet without categories, KeyRequired when a protected card cannot be
// read without the key, NotOpen when one cannot be read with it (damage),
// CannotCreate when the sink fails.
ExportStatus ExportWalletAs(WalletDocument& doc, ExportFormat format, const ExportSink& sink);

}  // namespace cli
}  // namespace sb
