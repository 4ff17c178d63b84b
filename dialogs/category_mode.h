// Whether the category dialog, and the template picker it opens, work on a
// new category or an existing one, and the room for its name. Shared by
// both, so neither includes the other's header.
#pragma once

namespace sb {

enum class CategoryDialogMode { kNew, kEdit };

constexpr int kCategoryNameCapacity = 64;  // characters, terminator included

}  // namespace sb
