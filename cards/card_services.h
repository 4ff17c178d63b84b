// The shared Win32 services the card screens use: texts, message boxes and
// dialogs from the resource library, the shared fonts and noting user
// activity. One include, so the card screens name the floor below them in
// one place only.
#pragma once

#include "ui/activity.h"
#include "ui/fonts.h"
#include "ui/resources.h"
