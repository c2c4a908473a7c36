#pragma once
#include <string>

namespace herd {

// `text` as a JSON string, appended to `out`: quotes, backslashes and control characters
// escaped (\u001b), every other byte as it is, so that UTF-8 stays UTF-8. The verdict's page form
// and herd-sim's trace write their strings with it.
void appendJsonString(std::string& out, const std::string& text);

}  // namespace herd
