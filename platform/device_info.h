// What the device says about itself: the operating system's major version
// and the platform type text ("PocketPC" on a Pocket PC), as a program asks
// for them to choose between the device's own programs (the mail program,
// for instance). The emulated device is a Pocket PC of version 3; the
// environment variable SAFEBINDER_PLATFORM=MAJOR:TYPE (for example
// "3:Palm PC2" or "4:PocketPC") makes it another one, read afresh at every
// call so a test may change it. Threads: any.
#pragma once

#include <string>

namespace sb {

int DeviceOsMajorVersion();
std::wstring DevicePlatformType();
// Version 3 with the platform type "PocketPC".
bool DeviceIsPocketPc3();

}  // namespace sb
