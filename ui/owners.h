// Owners for Win32 handles (GDI objects, DCs, menus, image lists, registry
// keys, kernel handles, modules, icons, windows): see platform/owners.h for
// the contract. They live in the device layer so that it can use them too;
// code above the device layer includes this header.
#pragma once

#include "platform/owners.h"
