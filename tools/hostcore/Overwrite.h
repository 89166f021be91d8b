// What happens to an output whose name is taken: by a file there at the start (-y, -n),
// or by one made while the run wrote its own.
#pragma once

namespace render {

enum class Overwrite { Refuse, Allow };

} // namespace render
