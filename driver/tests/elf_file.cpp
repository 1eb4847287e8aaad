// SPDX-License-Identifier: MIT
#include "elf_file.h"

#include <cidbox_test/temp_dir.h>

#include <cstring>
#include <elf.h>

namespace cidbox::test {
namespace {

// Reads a whole ELF file into a string and collects its exported symbols and the loader's strings
// from the section table. readElf takes every structure through at(), which copies it out only if
// it lies wholly inside the data, and every name through cstr(), which gives an empty string for
// an index outside its table. Callers must look at ok first: after an early return only error is
// filled.
template <class T> bool at(const std::string& data, uint64_t off, T& out)
{
    // Subtracting instead of adding keeps a huge offset from wrapping round: with 100 bytes and
    // offset 90, 10 are left and a 64-byte header is refused.
    if (off > data.size() || data.size() - off < sizeof(T))
        return false;
    std::memcpy(&out, data.data() + off, sizeof(T));
    return true;
}

std::string cstr(const std::string& data, uint64_t tableOff, uint64_t tableSize, uint64_t idx)
{
    if (idx >= tableSize || tableOff + idx >= data.size())
        return {};
    const char* p = data.data() + tableOff + idx;
    return std::string(p, ::strnlen(p, tableSize - idx));
}

} // namespace

ElfInfo readElf(const std::string& path)
{
    ElfInfo info;
    const std::string data = readFile(path);
    Elf64_Ehdr eh{};
    if (!at(data, 0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64) {
        info.error = "not a 64-bit ELF file: " + path;
        return info;
    }
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    // All headers are read before any is used, since sh_link may name a later section.
    for (size_t i = 0; i < sections.size(); ++i)
        if (!at(data, eh.e_shoff + i * eh.e_shentsize, sections[i])) {
            info.error = "bad section table";
            return info;
        }
    for (const auto& sh : sections) {
        if ((sh.sh_type != SHT_DYNSYM && sh.sh_type != SHT_DYNAMIC) ||
            sh.sh_link >= sections.size())
            continue;
        const Elf64_Shdr& strtab = sections[sh.sh_link];
        if (sh.sh_type == SHT_DYNSYM) {
            for (uint64_t off = 0; off + sizeof(Elf64_Sym) <= sh.sh_size;
                 off += sizeof(Elf64_Sym)) {
                Elf64_Sym sym{};
                if (!at(data, sh.sh_offset + off, sym))
                    break;
                const int bind = ELF64_ST_BIND(sym.st_info);
                // Undefined symbols are imports from other libraries, and local ones cannot be
                // bound from outside.
                if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK))
                    continue;
                info.definedDynamicSymbols.insert(
                    cstr(data, strtab.sh_offset, strtab.sh_size, sym.st_name));
            }
        } else {
            for (uint64_t off = 0; off + sizeof(Elf64_Dyn) <= sh.sh_size;
                 off += sizeof(Elf64_Dyn)) {
                Elf64_Dyn d{};
                if (!at(data, sh.sh_offset + off, d) || d.d_tag == DT_NULL)
                    break;
                // Called only under the tags below, whose value is an offset into the string
                // table; other tags hold addresses or sizes.
                auto s = [&] { return cstr(data, strtab.sh_offset, strtab.sh_size, d.d_un.d_val); };
                if (d.d_tag == DT_SONAME)
                    info.soname.push_back(s());
                else if (d.d_tag == DT_RUNPATH)
                    info.runpath.push_back(s());
                else if (d.d_tag == DT_RPATH)
                    info.rpath.push_back(s());
                else if (d.d_tag == DT_NEEDED)
                    info.needed.push_back(s());
            }
        }
    }
    info.ok = true;
    return info;
}

} // namespace cidbox::test
