// mdtool tga: what the engine's TGA reader makes of a file, and the decoded
// picture written as a PNG.
#include "tools/mdtool/command.h"

#include "engine/asset_log.h"
#include "engine/tga_reader.h"
#include "platform/endian.h"
#include "platform/file.h"

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace mdtool {
namespace {

// Decodes a TGA file with the engine's reader and either describes it or converts it to PNG. Both
// commands start with Decode, which leaves the raw bytes as well as the pixels: RunInfo takes the
// header fields and the footer from the bytes and looks for the key colour in the pixels. RunPng
// encodes the pixels in memory first and opens the output only after that worked, so a failed
// encoding does not touch it.
constexpr const char* kTgaUsage = "tga info FILE | tga png IN OUT.png";

// An empty pixel list is the one sign of a failed decoding, and error then holds the reason. Width
// and height mean something only after true.
bool Decode(const std::string& path, std::vector<uint8_t>& bytes, std::vector<uint32_t>& pixels,
            int32_t& width, int32_t& height, std::string& error) {
    if (!plat::ReadWholeFile(path, bytes, kMaxTgaFileSize, &error)) {
        error = path + ": " + error;
        return false;
    }
    pixels = ReadTga(bytes.data(), bytes.size(), width, height, path, &error);
    if (pixels.empty())
        return false;
    return true;
}

int RunInfo(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    std::string error;
    if (!Decode(path, bytes, pixels, width, height, error))
        return Fail(error);
    // The TGA header is 18 bytes long, with the type at 2, the depth at 16 and the descriptor at
    // 17. These reads have no length check of their own and rely on Decode having accepted the
    // file.
    const uint8_t type = bytes[2], depth = bytes[16], descriptor = bytes[17];
    std::printf("size %dx%d\n", width, height);
    // Bit 3 of the type marks run-length packing and the low three bits give the kind of picture.
    // Type 10 is 8 + 2, run-length true colour; type 11 is 8 + 3, run-length grey.
    std::printf("type %u (%s, %s), %u bits per pixel\n", unsigned(type),
                (type & 7) == 3 ? "grey" : "true colour", (type & 8) ? "run-length" : "raw", unsigned(depth));
    std::printf("rows %s, columns %s\n",
                (type & 7) != 3 && (descriptor & 0x30) ? "top first" : "bottom first",
                (descriptor & 0x10) ? "right to left" : "left to right");
    TgaFooterValues footer;
    if (ReadTgaFooter(bytes.data(), bytes.size(), footer))
        std::printf("footer display %dx%d offset %d,%d\n", footer.displayWidth, footer.displayHeight,
                    footer.offsetX, footer.offsetY);
    else
        std::printf("footer none\n");
    uint32_t key = 0;
    // The fourth argument is the length of a row in bytes, four for each pixel.
    if (FindKeyColour(pixels.data(), width, height, width * 4, 1, key))
        std::printf("key colour 0x%08X\n", key);
    else
        std::printf("key colour none\n");
    return 0;
}

// libpng calls this repeatedly with successive pieces of the file, so each piece is appended. The
// pointer it gets back is the vector EncodePng registered with png_set_write_fn.
void AppendPng(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Encodes ARGB pixels as an 8-bit RGBA PNG in memory.
bool EncodePng(const std::vector<uint32_t>& pixels, int32_t width, int32_t height,
               std::vector<uint8_t>& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // Both buffers are made before setjmp. An error in libpng jumps back there, and a jump past
    // the destructors of later vectors would be undefined behaviour.
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    // Errors raised in the libpng calls below come back here as a non-zero setjmp result. The same
    // branch cleans up when the info struct could not be made, which is why info may be null in
    // it.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    // The pixel count must not exceed width times height, the size rgba was made for.
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t p = pixels[i];
        // Shifts pick the channels by value, so the result does not depend on the machine's byte
        // order: 0x80112233 becomes the bytes 11 22 33 80, with alpha last.
        rgba[i * 4] = uint8_t(p >> 16);
        rgba[i * 4 + 1] = uint8_t(p >> 8);
        rgba[i * 4 + 2] = uint8_t(p);
        rgba[i * 4 + 3] = uint8_t(p >> 24);
    }
    // The row pointers point into rgba, which must keep its size until the image is written.
    for (int32_t y = 0; y < height; ++y)
        rows[size_t(y)] = rgba.data() + size_t(y) * size_t(width) * 4;
    png_set_write_fn(png, &out, AppendPng, nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

int RunPng(const std::string& in, const std::string& outPath) {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    std::string error;
    if (!Decode(in, bytes, pixels, width, height, error))
        return Fail(error);
    std::vector<uint8_t> png;
    if (!EncodePng(pixels, width, height, png))
        return Fail("cannot encode the PNG");
    plat::AtomicFileWriter writer(outPath);
    // The chain stops at the first failure, so an incomplete write is never committed.
    if (!writer.Open() || !writer.Write(png.data(), png.size()) || !writer.Commit())
        return Fail("cannot write " + outPath);
    std::printf("%s: %dx%d\n", outPath.c_str(), width, height);
    return 0;
}

int RunTga(const Args& args) {
    if (args.size() == 2 && args[0] == "info")
        return RunInfo(args[1]);
    if (args.size() == 3 && args[0] == "png")
        return RunPng(args[1], args[2]);
    return Usage(kTgaUsage);
}

} // namespace

MDTOOL_COMMAND("tga", kTgaUsage, RunTga);

} // namespace mdtool
