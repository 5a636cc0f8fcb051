// The libraries built for the console from Debian's sources (scripts/console-libraries),
// linked with the system layer and run under qemu-arm: each does its whole job once.
#include <gtest/gtest.h>
#include <lzo/lzo1x.h>
#include <png.h>
#include <stdio.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The same text on each call: 37 different lines repeated over 2000, so it packs well. Lines are
// 13 or 14 bytes long, by the digits of the number, 27458 bytes in total.
std::string sample_text() {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "wakejingle " + std::to_string(i % 37) + "\n";
    return text;
}

TEST(Linux24Libraries, ZlibRoundTrip) {
    const std::string text = sample_text();
    // compressBound gives the worst case, so the buffer is large enough for any input of this
    // length. compress2 reads packed_size as the room available and replaces it with the bytes
    // used.
    uLongf packed_size = compressBound(text.size());
    std::vector<Bytef> packed(packed_size);
    ASSERT_EQ(compress2(packed.data(), &packed_size, reinterpret_cast<const Bytef*>(text.data()),
                        text.size(), 9),
              Z_OK);
    // A quarter of the text is 6864 bytes. The bound shows that real compression took place and
    // the data was not just stored.
    EXPECT_LT(packed_size, text.size() / 4);
    std::vector<char> back(text.size());
    uLongf back_size = back.size();
    ASSERT_EQ(
        uncompress(reinterpret_cast<Bytef*>(back.data()), &back_size, packed.data(), packed_size),
        Z_OK);
    EXPECT_EQ(std::string(back.data(), back_size), text);
    // The flipped bits lie in the middle of the compressed data. Either decoding breaks there or
    // the checksum at the end of the stream no longer matches.
    packed[packed_size / 2] ^= 0x55;  // a damaged stream is refused, not read past its end
    back_size = back.size();
    EXPECT_NE(
        uncompress(reinterpret_cast<Bytef*>(back.data()), &back_size, packed.data(), packed_size),
        Z_OK);
}

TEST(Linux24Libraries, LzoSafeDecompressionRoundTrip) {
    // The library asks for lzo_init before any other call; it also checks that the sizes of its
    // types agree with the caller's.
    ASSERT_EQ(lzo_init(), LZO_E_OK);
    const std::string text = sample_text();
    // LZO's worst case for data that does not compress: 27458 + 1716 + 64 + 3 = 29241 bytes.
    // lzo1x_1_compress does not check the room in its output, so a smaller buffer could be
    // overrun.
    std::vector<unsigned char> packed(text.size() + text.size() / 16 + 64 + 3);
    std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS);
    lzo_uint packed_size = packed.size();
    ASSERT_EQ(lzo1x_1_compress(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                               packed.data(), &packed_size, work.data()),
              LZO_E_OK);
    std::vector<char> back(text.size());
    // On the way in this is the room in back, on the way out the number of bytes produced. The
    // safe variant compares its writes with it, which the last check here depends on.
    lzo_uint back_size = back.size();
    ASSERT_EQ(
        lzo1x_decompress_safe(packed.data(), packed_size,
                              reinterpret_cast<unsigned char*>(back.data()), &back_size, nullptr),
        LZO_E_OK);
    EXPECT_EQ(std::string(back.data(), back_size), text);
    // Half the text is 13729 bytes. The vector keeps its full size, and the decompressor has to
    // stop at the limit it was told.
    back_size = back.size() / 2;  // too small an output: refused
    EXPECT_EQ(
        lzo1x_decompress_safe(packed.data(), packed_size,
                              reinterpret_cast<unsigned char*>(back.data()), &back_size, nullptr),
        LZO_E_OUTPUT_OVERRUN);
}

// A 16-bit-friendly RGB image written to a PNG file and read back pixel for pixel.
TEST(Linux24Libraries, PngWriteAndReadBack) {
    // A row takes 33 * 3 = 99 bytes, not a multiple of four, and the sides differ, so padded rows
    // or swapped dimensions would show.
    const int width = 33, height = 17;
    std::vector<png_byte> pixels(width * height * 3);
    // The cast wraps at 256: i = 100 gives 700 + 33 = 733, stored as 221. Neighbouring rows and
    // channels differ, so a shift is noticed.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<png_byte>(i * 7 + i / 3);
    char name[] = "/tmp/linux24-pngXXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    // The stream takes over fd, so the fclose below closes the descriptor too.
    FILE* out = fdopen(fd, "wb");
    png_structp write = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(write);
    // With no error handlers given, libpng reports an error by jumping back to this setjmp, which
    // then returns nonzero and makes the assertion fail. The jump has to be set before the first
    // call that can fail in this way.
    ASSERT_EQ(setjmp(png_jmpbuf(write)), 0);
    png_init_io(write, out);
    png_set_IHDR(write, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(write, info);
    for (int y = 0; y < height; ++y) png_write_row(write, &pixels[y * width * 3]);
    png_write_end(write, nullptr);
    png_destroy_write_struct(&write, &info);
    // Closing flushes the buffered end of the file, so it has to come before the file is opened
    // for reading.
    fclose(out);

    FILE* in = fopen(name, "rb");
    ASSERT_NE(in, nullptr) << strerror(errno);
    png_structp read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop read_info = png_create_info_struct(read);
    ASSERT_EQ(setjmp(png_jmpbuf(read)), 0);
    png_init_io(read, in);
    png_read_info(read, read_info);
    EXPECT_EQ(png_get_image_width(read, read_info), static_cast<png_uint_32>(width));
    EXPECT_EQ(png_get_image_height(read, read_info), static_cast<png_uint_32>(height));
    std::vector<png_byte> back(pixels.size());
    for (int y = 0; y < height; ++y) png_read_row(read, &back[y * width * 3], nullptr);
    png_destroy_read_struct(&read, &read_info, nullptr);
    fclose(in);
    remove(name);
    EXPECT_EQ(back, pixels);
}

}  // namespace
