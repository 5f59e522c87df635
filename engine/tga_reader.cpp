/*
 * Turns the bytes of a TGA picture into ARGB pixels and reads the four extra numbers behind its
 * footer. ReadTgaFile loads the file with ReadVfsFile and hands the bytes to ReadTga, which checks
 * the header, compares the data size with the least the picture can take, allocates, and then
 * decodes row by row with DecodeRawRow or DecodeRleRow. ReadTgaFooter works from the end of the
 * same bytes and does not need the pixels, while FindKeyColour works on pixels already decoded.
 * The functions share no state; a failed load is logged and reported through a local refuse
 * lambda.
 */
#include "engine/tga_reader.h"

#include "engine/asset_log.h"
#include "files/virtual_file_system.h"
#include "platform/endian.h"

#include <cstring>
#include <string>

namespace {

constexpr size_t kHeaderSize = 18;
constexpr size_t kFooterSize = 26;
// Seventeen characters and the terminating zero, which is part of the signature: comparing
// sizeof(kFooterSignature) bytes checks that zero too.
constexpr char kFooterSignature[18] = "TRUEVISION-XFILE.";

constexpr uint8_t kDescriptorRightToLeft = 0x10;
constexpr uint8_t kDescriptorTopDown = 0x20;

// Pixel formats of the decoders: how many bytes a file pixel takes and how
// it becomes ARGB.
enum class PixelKind { Bgra, Bgr, Grey };

// File pixels are stored blue first. Grey is multiplied into all four bytes, so 0x80 becomes
// 0x80808080 and black becomes fully transparent; 24-bit pixels get an opaque alpha.
inline uint32_t ToArgb(const uint8_t* p, PixelKind kind) {
    switch (kind) {
    case PixelKind::Bgra:
        return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    case PixelKind::Bgr:
        return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    case PixelKind::Grey:
        return uint32_t(p[0]) * 0x01010101u;
    }
    return 0;
}

struct Layout {
    int32_t width;
    int32_t height;
    PixelKind kind;
    size_t bytesPerPixel;
    bool topDown;
    bool rightToLeft;
};

// Decodes one file row of raw pixels into the picture row `out`.
void DecodeRawRow(const uint8_t* in, uint32_t* out, const Layout& layout) {
    // There is no bounds check here: ReadTga has already made sure that a raw picture's bytes are
    // all present.
    const int32_t w = layout.width;
    const size_t bpp = layout.bytesPerPixel;
    if (!layout.rightToLeft) {
        for (int32_t x = 0; x < w; ++x, in += bpp)
            out[x] = ToArgb(in, layout.kind);
    } else {
        // The first pixel in the file belongs to the last column, so the output index runs down
        // while the input still runs forward.
        for (int32_t x = w - 1; x >= 0; --x, in += bpp)
            out[x] = ToArgb(in, layout.kind);
    }
}

// Decodes one file row of run-length packets. Returns the bytes consumed,
// or 0 when the input ends early or a packet runs past the row's end.
size_t DecodeRleRow(const uint8_t* in, size_t available, uint32_t* out, const Layout& layout,
                    const char*& problem) {
    const int32_t w = layout.width;
    const size_t bpp = layout.bytesPerPixel;
    // pos counts input bytes used and done counts pixels written, in file order; the mirrored
    // column is worked out from done at the moment of writing.
    size_t pos = 0;
    int32_t done = 0;
    while (done < w) {
        if (pos >= available) {
            problem = "the pixel data ends early";
            return 0;
        }
        uint8_t packet = in[pos++];
        // The low seven bits hold the count less one, so 0x83 is a run of 4 pixels and the range
        // is 1 to 128.
        int32_t count = (packet & 0x7F) + 1;
        // Tested before anything is written, which keeps the writes below inside this row.
        if (count > w - done) {
            problem = "a run-length packet runs past the end of its row";
            return 0;
        }
        // A run stores one pixel value, a literal packet one per pixel: at 24 bits, 0x83 needs 3
        // bytes and 0x03 needs 12.
        size_t need = (packet & 0x80) ? bpp : bpp * size_t(count);
        if (available - pos < need) {
            problem = "the pixel data ends early";
            return 0;
        }
        if (packet & 0x80) {
            uint32_t value = ToArgb(in + pos, layout.kind);
            for (int32_t i = 0; i < count; ++i, ++done)
                out[layout.rightToLeft ? w - 1 - done : done] = value;
        } else {
            const uint8_t* p = in + pos;
            for (int32_t i = 0; i < count; ++i, ++done, p += bpp)
                out[layout.rightToLeft ? w - 1 - done : done] = ToArgb(p, layout.kind);
        }
        pos += need;
    }
    // At least one packet was read because the width is at least 1, so a good row never returns
    // the 0 that stands for failure.
    return pos;
}

} // namespace

std::vector<uint32_t> ReadTga(const void* data, size_t size, int32_t& width, int32_t& height,
                              std::string_view name, std::string* reason) {
    // Copied into a string because the log call needs a zero-terminated name, which a string_view
    // does not promise.
    std::string label(name.empty() ? std::string_view("picture") : name);
    auto refuse = [&](const char* why) {
        LogAssetProblem("TGA %s: %s", label.c_str(), why);
        if (reason)
            *reason = "TGA " + label + ": " + why;
        return std::vector<uint32_t>();
    };
    if (!data || size < kHeaderSize)
        return refuse("too short for a TGA header");
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint8_t idLength = bytes[0];
    const uint8_t colourMapType = bytes[1];
    const uint8_t imageType = bytes[2];
    const uint16_t fileWidth = plat::LoadLE16(bytes + 12);
    const uint16_t fileHeight = plat::LoadLE16(bytes + 14);
    const uint8_t depth = bytes[16];
    const uint8_t descriptor = bytes[17];

    if (colourMapType != 0)
        return refuse("colour-mapped pictures are not supported");
    // Bit 3 marks run-length encoding; clearing it maps type 10 to 2 and type 11 to 3, so the
    // tests below handle two base types.
    const uint8_t baseType = imageType & ~0x08;
    if (imageType > 11 || (baseType != 2 && baseType != 3))
        return refuse("the image type is not true colour or grey");
    const bool rle = (imageType & 0x08) != 0;

    Layout layout{};
    if (baseType == 2) {
        if (depth == 32)
            layout.kind = PixelKind::Bgra;
        else if (depth == 24)
            layout.kind = PixelKind::Bgr;
        else
            return refuse("true-colour pictures must have 24 or 32 bits per pixel");
        layout.bytesPerPixel = depth / 8;
        // Either descriptor bit selects rows from the top here, so a true-colour file with just
        // the right-to-left bit is read top first as well as mirrored.
        layout.topDown = (descriptor & (kDescriptorRightToLeft | kDescriptorTopDown)) != 0;
    } else {
        if (depth != 8)
            return refuse("grey pictures must have 8 bits per pixel");
        layout.kind = PixelKind::Grey;
        layout.bytesPerPixel = 1;
        // Grey pictures are always stored bottom-up.
        layout.topDown = false;
    }
    layout.rightToLeft = (descriptor & kDescriptorRightToLeft) != 0;
    if (fileWidth == 0 || fileHeight == 0)
        return refuse("the picture is empty");
    // Widened before multiplying, since two 16-bit sides can give a product too large for int.
    const uint64_t pixelCount = uint64_t(fileWidth) * fileHeight;
    if (pixelCount > kMaxTgaPixels)
        return refuse("the picture is too large");
    layout.width = fileWidth;
    layout.height = fileHeight;

    const size_t dataStart = kHeaderSize + idLength;
    // Must come before the subtraction below, which is unsigned and would wrap to a huge size.
    if (size < dataStart)
        return refuse("the image ID runs past the end of the file");
    const uint8_t* in = bytes + dataStart;
    size_t available = size - dataStart;

    // Check what the input can hold before allocating: a raw picture needs
    // all its bytes, a run-length one at least one packet per 128 pixels of
    // every row.
    const uint64_t packetsPerRow = (uint64_t(fileWidth) + 127) / 128;
    // For example, a 300 x 2 run-length picture at 24 bits needs at least 3 packets per row, so 3
    // * 2 * 4 = 24 bytes; stored raw it needs 1800.
    const uint64_t minimum =
        rle ? packetsPerRow * fileHeight * (1 + layout.bytesPerPixel) : pixelCount * layout.bytesPerPixel;
    if (available < minimum)
        return refuse("the pixel data ends early");

    std::vector<uint32_t> pixels(static_cast<size_t>(pixelCount));
    const char* problem = nullptr;
    for (int32_t y = 0; y < layout.height; ++y) {
        // In a bottom-up file the first row read is the picture's last, so it lands at height - 1.
        int32_t row = layout.topDown ? y : layout.height - 1 - y;
        uint32_t* out = pixels.data() + size_t(row) * layout.width;
        if (!rle) {
            DecodeRawRow(in, out, layout);
            in += size_t(layout.width) * layout.bytesPerPixel;
            continue;
        }
        // Run-length rows differ in size, so the bytes left are tracked from row to row; the
        // minimum check above cannot prove that they suffice.
        size_t used = DecodeRleRow(in, available, out, layout, problem);
        if (used == 0)
            return refuse(problem);
        in += used;
        available -= used;
    }
    width = layout.width;
    height = layout.height;
    return pixels;
}

bool ReadTgaFooter(const void* data, size_t size, TgaFooterValues& values) {
    if (!data || size < kHeaderSize + kFooterSize)
        return false;
    const auto* footer = static_cast<const uint8_t*>(data) + size - kFooterSize;
    // The footer is two 4-byte offsets followed by the signature at byte 8; the second offset, at
    // byte 4, leads to the developer values.
    if (std::memcmp(footer + 8, kFooterSignature, sizeof(kFooterSignature)) != 0)
        return false;
    const uint32_t offset = plat::LoadLE32(footer + 4);
    // The second test keeps the third from wrapping. In a file of 1000 bytes the footer starts at
    // 974, so 958 is the last offset that leaves room for 16 bytes.
    if (offset == 0 || offset > size - kFooterSize || size - kFooterSize - offset < 16)
        return false;
    const auto* developer = static_cast<const uint8_t*>(data) + offset;
    values.displayWidth = int32_t(plat::LoadLE32(developer));
    values.displayHeight = int32_t(plat::LoadLE32(developer + 4));
    values.offsetX = int32_t(plat::LoadLE32(developer + 8));
    values.offsetY = int32_t(plat::LoadLE32(developer + 12));
    return true;
}

bool ReadVfsFile(std::string_view path, std::vector<uint8_t>& bytes, std::string* reason) {
    RefPtr<VfsFile> file = VfsOpen(path, kAccessRead, kOpenExisting);
    std::string label(path);
    // Clears the buffer, so that a failed read leaves no partial contents with the caller.
    auto refuse = [&](const char* what) {
        LogAssetProblem("%s %s", what, label.c_str());
        if (reason)
            *reason = what + (" " + label);
        bytes.clear();
        return false;
    };
    if (!file)
        return refuse("cannot open");
    bytes.assign(file->Size(), 0);
    uint32_t read = 0;
    // A short read counts as a failure even when the call itself succeeds.
    if (!file->Read(uint32_t(bytes.size()), bytes.data(), &read) || read != bytes.size())
        return refuse("cannot read");
    return true;
}

std::vector<uint32_t> ReadTgaFile(std::string_view path, int32_t& width, int32_t& height,
                                  std::string* reason) {
    std::vector<uint8_t> bytes;
    if (!ReadVfsFile(path, bytes, reason))
        return {};
    return ReadTga(bytes.data(), bytes.size(), width, height, path, reason);
}

bool FindKeyColour(const uint32_t* pixels, int32_t width, int32_t height, int32_t pitch, int32_t format,
                   uint32_t& key) {
    // The pitch must cover a row and be a multiple of 4, because rows are stepped in whole pixels
    // below.
    if (!pixels || format < 0 || format > 7 || width < 1 || height < 1 || pitch < width * 4 || pitch % 4)
        return false;
    const int32_t stride = pitch / 4;
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* row = pixels + size_t(y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            // Below 0x01000000 the top byte, the alpha, is 0. The key keeps its colour bits:
            // 0x00FF00FF is returned as it stands.
            if (row[x] < 0x01000000u) {
                key = row[x];
                return true;
            }
        }
    }
    return false;
}
