#pragma once
#include <stdexcept>

namespace herd {

// A service of the machine used outside its limits, such as an image put partly off the
// screen.
class ServiceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kIllegalFunctionCall = "Illegal function call";

}  // namespace herd
