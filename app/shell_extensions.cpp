/*
 * Keeps one process-wide table of handlers, replaced whole by install and read by reference.
 */
#include "app/shell_extensions.h"

namespace sb {

namespace {
ShellExtensions g_extensions;
}  // namespace

void InstallShellExtensions(const ShellExtensions& extensions) { g_extensions = extensions; }

const ShellExtensions& InstalledShellExtensions() { return g_extensions; }

}  // namespace sb
