// The program's entry point: everything happens in RunSafebinderMax.
#include <windows.h>

#include "app/startup.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  // A crash hands no copy of the process's memory (passwords, keys) to an
  // error report or a crash dialog: what Windows allows a program to refuse.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  return sb::RunSafebinderMax(instance, commandLine);
}
