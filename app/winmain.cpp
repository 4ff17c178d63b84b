// The program's entry point: everything happens in RunSafebinderMax.
#include <windows.h>

#include "app/startup.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  return sb::RunSafebinderMax(instance, commandLine);
}
