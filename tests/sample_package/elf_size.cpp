/*
 * Finds where an ELF image ends by taking the furthest end among its section header table and its
 * segments, read from one descriptor at explicit offsets.
 */
#include "elf_size.h"

#include "platform/unique_fd.h"

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace heyu::sample {

namespace {

bool ReadAt(int fd, void* out, std::size_t size, std::uint64_t offset) {
    // A short read compares unequal too, so a header cut off by the end of the file counts as a
    // failure.
    return ::pread(fd, out, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

} // namespace

std::uint64_t ElfImageSize(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0)
        return 0;
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);

    Elf64_Ehdr eh{};
    if (!ReadAt(fd.get(), &eh, sizeof eh, 0) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64)
        return fileSize;

    // Sections normally end the file (their table comes last); segments cover a stripped image.
    std::uint64_t end = sizeof eh;
    // A table at 1000 with 10 entries of 64 bytes ends at 1640.
    if (eh.e_shoff != 0)
        end = std::max<std::uint64_t>(end, eh.e_shoff + std::uint64_t(eh.e_shnum) * eh.e_shentsize);
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph{};
        if (!ReadAt(fd.get(), &ph, sizeof ph, eh.e_phoff + std::uint64_t(i) * eh.e_phentsize))
            return fileSize;
        end = std::max<std::uint64_t>(end, ph.p_offset + ph.p_filesz);
    }
    // Headers of a truncated file can point past its end.
    return std::min(end, fileSize);
}

} // namespace heyu::sample
