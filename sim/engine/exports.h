// The graphics engine's services by name, for binding the imports of the DLL.
#pragma once

#include <string_view>

namespace sim {

// The name has no decoration. Null when the graphics engine has no such service.
void* FindService(std::string_view name);

}  // namespace sim
