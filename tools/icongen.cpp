// Turns text pictures into one .ico file of 16-colour images, the form every
// Windows shell shows: 4 bits a pixel in the standard palette, rows bottom-up,
// and a 1-bit AND mask that makes the background transparent.
// Usage: icongen OUT.ico FACE SHADE PICTURE.txt...
// A picture is square, one character a pixel; lines starting with // are
// comments. Characters: 0-9 and A-F index the palette, '.' is transparent,
// '#' and '+' become the palette digits FACE and SHADE (the frame colours,
// so that one picture serves every icon group).
#include <cstdint>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kPaletteSize = 16;
constexpr int kTransparent = -1;

// The Windows 16-colour palette, as 0xRRGGBB.
constexpr std::uint32_t kPalette[kPaletteSize] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

struct Picture {
    int size = 0;
    std::vector<int> pixels;  // palette index or kTransparent, top row first
};

int PaletteDigit(char digit)
{
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return kTransparent;
}

int FrameColour(const char* argument)
{
    const int index = PaletteDigit(argument[0]);
    if (index == kTransparent || argument[1] != '\0') {
        throw std::runtime_error(std::string("not a palette digit: ") + argument);
    }
    return index;
}

Picture ReadPicture(const std::string& path, int face, int shade)
{
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    Picture picture;
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.compare(0, 2, "//") != 0) {
            rows.push_back(line);
        }
    }
    picture.size = static_cast<int>(rows.size());
    if (picture.size == 0 || picture.size > 255) {
        throw std::runtime_error(path + ": an icon picture has 1 to 255 rows");
    }
    for (std::size_t y = 0; y < rows.size(); ++y) {
        const std::string where = path + ", row " + std::to_string(y + 1) + ": ";
        if (static_cast<int>(rows[y].size()) != picture.size) {
            throw std::runtime_error(where + "the picture is not square");
        }
        for (char pixel : rows[y]) {
            const int index = pixel == '#' ? face : pixel == '+' ? shade : PaletteDigit(pixel);
            if (index == kTransparent && pixel != '.') {
                throw std::runtime_error(where + "unknown character '" + pixel + "'");
            }
            picture.pixels.push_back(index);
        }
    }
    return picture;
}

void PutU16(std::string& out, unsigned value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void PutU32(std::string& out, std::uint32_t value)
{
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

// Bitmap rows are padded to whole 32-bit words.
int RowBytes(int size, int bits_per_pixel)
{
    return (size * bits_per_pixel + 31) / 32 * 4;
}

// One icon image: BITMAPINFOHEADER (height counts XOR and AND bitmaps),
// palette, XOR bitmap, AND mask, both bottom-up. Transparent pixels are
// colour 0 under a set mask bit, so the screen shows through unchanged.
std::string IconImage(const Picture& picture)
{
    const int n = picture.size;
    const int xor_row = RowBytes(n, 4);
    const int and_row = RowBytes(n, 1);
    std::string image;
    PutU32(image, 40);
    PutU32(image, n);
    PutU32(image, 2 * n);
    PutU16(image, 1);
    PutU16(image, 4);
    PutU32(image, 0);  // BI_RGB
    PutU32(image, (xor_row + and_row) * n);
    PutU32(image, 0);
    PutU32(image, 0);
    PutU32(image, 0);
    PutU32(image, 0);
    for (std::uint32_t rgb : kPalette) {
        image += static_cast<char>(rgb & 0xFF);
        image += static_cast<char>((rgb >> 8) & 0xFF);
        image += static_cast<char>((rgb >> 16) & 0xFF);
        image += '\0';
    }
    std::string xor_bits;
    std::string and_bits;
    for (int y = n - 1; y >= 0; --y) {
        std::string xor_line(xor_row, '\0');
        std::string and_line(and_row, '\0');
        for (int x = 0; x < n; ++x) {
            const int index = picture.pixels[y * n + x];
            if (index == kTransparent) {
                and_line[x / 8] |= static_cast<char>(0x80 >> (x % 8));
            } else {
                xor_line[x / 2] |= static_cast<char>(x % 2 == 0 ? index << 4 : index);
            }
        }
        xor_bits += xor_line;
        and_bits += and_line;
    }
    return image + xor_bits + and_bits;
}

// ICONDIR, one ICONDIRENTRY an image, then the images.
std::string IconFile(const std::vector<Picture>& pictures)
{
    std::vector<std::string> images;
    for (const Picture& picture : pictures) {
        images.push_back(IconImage(picture));
    }
    std::string file;
    PutU16(file, 0);
    PutU16(file, 1);
    PutU16(file, static_cast<unsigned>(images.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        file += static_cast<char>(pictures[i].size);
        file += static_cast<char>(pictures[i].size);
        file += static_cast<char>(kPaletteSize);
        file += '\0';
        PutU16(file, 1);
        PutU16(file, 4);
        PutU32(file, static_cast<std::uint32_t>(images[i].size()));
        PutU32(file, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const std::string& image : images) {
        file += image;
    }
    return file;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::cerr << "usage: icongen OUT.ico FACE SHADE PICTURE.txt...\n";
        return 2;
    }
    try {
        const int face = FrameColour(argv[2]);
        const int shade = FrameColour(argv[3]);
        std::vector<Picture> pictures;
        for (int i = 4; i < argc; ++i) {
            pictures.push_back(ReadPicture(argv[i], face, shade));
        }
        std::ofstream out(argv[1], std::ios::binary);
        out << IconFile(pictures);
        if (!out) {
            throw std::runtime_error(std::string("cannot write ") + argv[1]);
        }
    } catch (const std::exception& failure) {
        std::cerr << "icongen: " << failure.what() << '\n';
        return 1;
    }
    return 0;
}
