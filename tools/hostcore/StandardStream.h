// The name that stands for standard input (as an input) or standard output (as an output).
#pragma once

namespace render {

constexpr char kStdStream[] = "-";

} // namespace render
