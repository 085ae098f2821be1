// A key as one number, as the page hands it over: its kind above, its character in the low
// byte. The page's copy (cooldadKey in the generated constants.js) is made from this file.
#pragma once

#include "platform/platform.h"

namespace cooldad {

inline constexpr int kKeyKindShift = 8;

constexpr int key_code(Key key) {
  return static_cast<int>(key.kind) << kKeyKindShift | static_cast<unsigned char>(key.ch);
}

constexpr Key key_of_code(int code) {
  return {static_cast<KeyKind>(code >> kKeyKindShift),
          static_cast<char>(code & ((1 << kKeyKindShift) - 1))};
}

static_assert(key_of_code(key_code({KeyKind::character, '~'})) == Key{KeyKind::character, '~'});
static_assert(key_of_code(key_code({KeyKind::closed, 0})) == Key{KeyKind::closed, 0});

}  // namespace cooldad
