/*
 * Keeps the shell's handlers in one function-local static; they stay null until installed.
 */
#include "cards/card_host.h"

namespace sb {

namespace {
CardWindowHost& Host() {
  static CardWindowHost host;
  return host;
}
}  // namespace

void SetCardWindowHost(const CardWindowHost& host) { Host() = host; }
const CardWindowHost& CardHost() { return Host(); }

}  // namespace sb
