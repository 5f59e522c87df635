/*
 * Turns the names of saved games into file names and back, and finds saves on disk. The
 * interface's text has one byte per character, so the way to disk widens each byte to UTF-8, and
 * the way back narrows each sequence or gives up and returns the whole name unchanged. The path
 * builder uses the first of these and then asks the disk whether an older file has to be used
 * instead. No state is kept between calls.
 */
#include "gameloop/save_names.h"

#include "data/code_page.h"
#include "files/wildcard.h"
#include "platform/file_system.h"
#include "platform/utf8.h"

#include <cstdint>
#include <optional>
#include <vector>

std::string DropLastFiveChars(const std::string& text) {
    return text.size() <= 5 ? std::string() : text.substr(0, text.size() - 5);
}

std::string LastFourChars(const std::string& text) {
    return text.size() < 4 ? text : text.substr(text.size() - 4);
}

// The suffix is five characters only for a four-digit year: 1985 gives "_1985", which
// DropLastFiveChars takes off again.
void FormatYearSuffix(std::string& name, uint32_t year) {
    name += "_" + std::to_string(year);
}

const char* SaveFolderName(bool networkGame) {
    return networkGame ? "mpsave" : "save";
}

bool MatchesFilePattern(const std::string& name, const std::string& pattern) {
    return MatchesWildcard(pattern, name, WildcardRules::Literal);
}

std::string FindFirstFileName(const std::string& pattern) {
    const size_t slash = pattern.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : pattern.substr(0, slash);
    const std::string filePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    std::vector<std::string> names;
    // A pattern such as "/a*" leaves the folder empty: the listing then needs "/", while the join
    // below already gives "/name".
    if (!plat::ListFolder(folder.empty() ? "/" : folder, names))
        return {};
    for (const std::string& name : names) {
        plat::PathInfo info;
        if (!MatchesFilePattern(name, filePattern) || !plat::GetPathInfo(folder + "/" + name, info) ||
            info.kind == plat::PathKind::Folder)
            continue;
        return name;
    }
    return {};
}

std::string SaveFileNameOf(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const uint8_t b = uint8_t(ch);
        plat::AppendUtf8(out, CodePageCharacter(b));
    }
    return out;
}

std::string SaveNameOfFile(const std::string& fileName) {
    std::string out;
    out.reserve(fileName.size());
    for (size_t i = 0; i < fileName.size();) {
        const uint8_t lead = uint8_t(fileName[i]);
        // The sequence's length by its lead byte. A continuation byte, an
        // overlong lead (0xC0, 0xC1) or a four-byte character's lead (the
        // code page has none of those characters) leaves the name as it is.
        const size_t length = lead < 0x80                   ? 1
                              : lead >= 0xC2 && lead < 0xE0 ? 2
                              : lead >= 0xE0 && lead < 0xF0 ? 3
                                                            : 0;
        if (length == 0 || i + length > fileName.size())
            return fileName;
        // The lead's payload bits, then six more from each continuation byte: 0xC3 0xA9 gives 3,
        // then 3 << 6 | 0x29 = 0xE9.
        uint32_t c = length == 1 ? lead : lead & (length == 2 ? 0x1F : 0x0F);
        for (size_t k = 1; k < length; ++k) {
            const uint8_t next = uint8_t(fileName[i + k]);
            if ((next & 0xC0) != 0x80)
                return fileName;
            c = c << 6 | (next & 0x3F);
        }
        // The shortest form only (the code page's characters all lie below
        // U+10000, so longer sequences have none of them).
        if (length == 3 && c < 0x800)
            return fileName;
        const std::optional<uint8_t> byte = CodePageByte(c);
        if (!byte)
            return fileName;
        out += char(*byte);
        i += length;
    }
    return out;
}

std::string SaveFilePath(const std::string& folder, const std::string& file) {
    const std::string fileName = SaveFileNameOf(file);
    const std::string path = folder + "/" + fileName;
    // Plain ASCII names come out the same, so the disk need not be asked.
    if (fileName == file)
        return path;
    const std::string older = folder + "/" + file;
    // The older file is chosen only when it stands alone; with both or neither there, the UTF-8
    // path is used, so a new save gets that name.
    return !plat::PathExists(path) && plat::PathExists(older) ? older : path;
}
