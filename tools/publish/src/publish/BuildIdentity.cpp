/*
 * Reads the GNU build ID out of the running program's own memory. buildIdentity hands its string
 * to dl_iterate_phdr, whose callback walks the note segments and appends the ID as hexadecimal;
 * with no such note the string stays empty.
 */
#include "publish/BuildIdentity.h"

#include <elf.h>
#include <link.h>

#include <cstring>

namespace velnorzui::publish {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// The first object dl_iterate_phdr reports is the program itself.
int readProgramIdentity(dl_phdr_info* info, size_t, void* data) {
    std::string& identity = *static_cast<std::string*>(data);
    for (ElfW(Half) index = 0; index < info->dlpi_phnum; ++index) {
        const ElfW(Phdr)& header = info->dlpi_phdr[index];
        if (header.p_type != PT_NOTE) {
            continue;
        }
        // Segment addresses are relative to where the program was loaded, so the load base is
        // added.
        const char* at = reinterpret_cast<const char*>(info->dlpi_addr + header.p_vaddr);
        const char* end = at + header.p_memsz;
        while (at + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) note;
            std::memcpy(&note, at, sizeof note);
            const char* name = at + sizeof note;
            // Name and description are each padded to a multiple of four: 5 bytes take up 8.
            const char* description = name + ((note.n_namesz + 3) & ~3u);
            const char* next = description + ((note.n_descsz + 3) & ~3u);
            // Checked before name or description is read, so a note that overruns its segment ends
            // the walk.
            if (next > end) {
                break;
            }
            // The length of 4 counts the terminator of "GNU".
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                for (ElfW(Word) byte = 0; byte < note.n_descsz; ++byte) {
                    const auto value = static_cast<unsigned char>(description[byte]);
                    identity += kHex[value >> 4];
                    identity += kHex[value & 0x0F];
                }
                return 1;
            }
            at = next;
        }
    }
    // A non-zero result stops the iteration, so a library's ID is never taken for the program's.
    return 1;
}

}  // namespace

std::string buildIdentity() {
    std::string identity;
    dl_iterate_phdr(readProgramIdentity, &identity);
    return identity;
}

}  // namespace velnorzui::publish
