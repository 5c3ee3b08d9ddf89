// A procedure of the program as the engines and menus call it: no parameters and no result;
// what it needs and what it gives back travel in the shared state (the record buffers, the
// action code, the passed codes). Empty means "nothing to call".
#pragma once
#include <functional>

namespace shell {

using Procedure = std::function<void()>;

}  // namespace shell
