// The length of the ELF image at the start of a file, so that a program padded with trailing
// bytes can copy just itself.
#pragma once

#include <cstdint>
#include <string>

namespace heyu::sample {

// The end of the last section or segment of the 64-bit ELF file at `path`, at most the file's
// size; the whole file's size when it holds no 64-bit ELF header; 0 when it cannot be read.
std::uint64_t ElfImageSize(const std::string& path);

} // namespace heyu::sample
