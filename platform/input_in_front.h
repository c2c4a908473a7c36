#pragma once
#include <cstdint>
#include <string>

#include "platform/input.h"

namespace herd {

// An input in front of another, which it hands every call on to: one that watches the passes
// (a recorder) or stops them (a budget) overrides pollKey alone. Kept out of input.h, which the
// game sees: there the compiler would guess every poll goes through one and check for it.
class InputInFront : public Input {
 public:
  explicit InputInFront(Input& behind) : behind_(behind) {}

  std::string pollKey() override { return behind_.pollKey(); }
  float clockSeconds() override { return behind_.clockSeconds(); }
  std::int64_t readingMicrosOfDay() const override { return behind_.readingMicrosOfDay(); }

 protected:
  Input& behind() { return behind_; }

 private:
  Input& behind_;
};

}  // namespace herd
