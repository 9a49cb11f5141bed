"""The icons of Kanrix.exe as the shell draws them: four groups of a 16x16
and a 32x32 16-colour image, each a display in its group's frame colours."""

import struct
import unittest

from pe_image import built_exe

RT_ICON, RT_GROUP_ICON = 3, 14
JAPANESE = 0x0411
BLACK, DARK_GREY, GREEN = 0, 8, 10

# The Windows 16-colour palette, as stored in a bitmap: blue, green, red, 0.
STANDARD_PALETTE = b"".join(
    bytes((rgb & 0xFF, (rgb >> 8) & 0xFF, rgb >> 16, 0)) for rgb in (
        0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
        0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF))

# Group id, its image ids, the frame's face and shade colours.
GROUPS = [
    (130, (1, 2), 15, 7),   # white, light grey
    (132, (3, 4), 9, 1),    # red, dark red
    (133, (5, 6), 10, 2),   # green, dark green
    (134, (7, 8), 7, 8),    # light grey, dark grey
]

# Where the parts of the picture lie in each size: (x, y) from the top left.
LAYOUT = {
    16: {"screen": ((2, 3), (12, 7)), "lamp": (12, 9), "face": (1, 2), "shade": (14, 2)},
    32: {"screen": ((4, 4), (27, 16)), "lamp": (25, 19), "face": (3, 2), "shade": (29, 10)},
}


def decode_image(data):
    """A 4-bit icon image as (header fields, palette, pixels, mask), the
    pixels and mask bits indexed [y][x] from the top left."""
    size, width, height, planes, bits, compression = struct.unpack_from("<IiiHHI", data)
    header = {"size": size, "width": width, "height": height, "planes": planes,
              "bits": bits, "compression": compression}
    palette = data[40:40 + 64]
    xor_row = (width * 4 + 31) // 32 * 4
    and_row = (width + 31) // 32 * 4
    rows = height // 2
    xor_at = 40 + 64
    and_at = xor_at + xor_row * rows
    if and_at + and_row * rows != len(data):
        raise ValueError("image is %d bytes, its header accounts for %d"
                         % (len(data), and_at + and_row * rows))
    pixels, mask = [], []
    for y in range(rows):
        line = rows - 1 - y
        xor_line = data[xor_at + line * xor_row:]
        and_line = data[and_at + line * and_row:]
        pixels.append([xor_line[x // 2] >> (4 if x % 2 == 0 else 0) & 0xF for x in range(width)])
        mask.append([and_line[x // 8] >> (7 - x % 8) & 1 for x in range(width)])
    return header, palette, pixels, mask


class IconGroups(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.resources = built_exe().resources()

    def test_first_group_is_the_file_icon(self):
        groups = [name for kind, name, _ in self.resources if kind == RT_GROUP_ICON]
        self.assertEqual(groups, [group for group, _, _, _ in GROUPS])

    def test_each_group_lists_its_two_images(self):
        for group, images, _, _ in GROUPS:
            with self.subTest(group=group):
                data = self.resources[(RT_GROUP_ICON, group, JAPANESE)]
                self.assertEqual(struct.unpack_from("<HHH", data), (0, 1, 2))
                self.assertEqual(len(data), 6 + 14 * 2)
                entries = [struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i) for i in range(2)]
                expected = [(size, size, 16, 0, 1, 4, len(self.resources[(RT_ICON, image, JAPANESE)]), image)
                            for size, image in zip((16, 32), images)]
                self.assertEqual(entries, expected)


class IconImages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        resources = built_exe().resources()
        cls.images = [(group, size, face, shade, decode_image(resources[(RT_ICON, image, JAPANESE)]))
                      for group, images, face, shade in GROUPS
                      for size, image in zip((16, 32), images)]

    def test_format(self):
        for group, size, _, _, (header, palette, _, _) in self.images:
            with self.subTest(group=group, size=size):
                self.assertEqual(header, {"size": 40, "width": size, "height": 2 * size,
                                          "planes": 1, "bits": 4, "compression": 0})
                self.assertEqual(palette, STANDARD_PALETTE)

    def test_background_is_transparent(self):
        for group, size, _, _, (_, _, pixels, mask) in self.images:
            with self.subTest(group=group, size=size):
                last = size - 1
                corners = [mask[y][x] for x, y in ((0, 0), (last, 0), (0, last), (last, last))]
                self.assertEqual(corners, [1] * 4)
                # Under a set mask bit only colour 0 leaves the desktop unchanged.
                under_mask = {pixels[y][x] for y in range(size) for x in range(size) if mask[y][x]}
                self.assertEqual(under_mask, {BLACK})

    def test_picture(self):
        for group, size, face, shade, (_, _, pixels, mask) in self.images:
            with self.subTest(group=group, size=size):
                layout = LAYOUT[size]
                (left, top), (right, bottom) = layout["screen"]
                screen = {(mask[y][x], pixels[y][x])
                          for y in range(top, bottom + 1) for x in range(left, right + 1)}
                self.assertEqual(screen, {(0, BLACK)}, "screen")
                for part, colour in (("lamp", GREEN), ("face", face), ("shade", shade)):
                    x, y = layout[part]
                    self.assertEqual((mask[y][x], pixels[y][x]), (0, colour), part)
                shown = {pixels[y][x] for y in range(size) for x in range(size) if not mask[y][x]}
                self.assertEqual(shown, {BLACK, DARK_GREY, GREEN, face, shade}, "colours in use")


if __name__ == "__main__":
    unittest.main()
