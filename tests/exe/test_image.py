"""The loader's view of Kanrix.exe: image header fields and imported DLLs."""

import unittest

from pe_image import built_exe

RELOCS_STRIPPED = 0x0001
EXECUTABLE_IMAGE = 0x0002
MACHINE_32BIT = 0x0100
DYNAMIC_BASE = 0x0040
NX_COMPAT = 0x0100
TERMINAL_SERVER_AWARE = 0x8000

# Optional header fields: name, offset, struct format, expected value.
FIELDS = [
    ("Magic (PE32)", 0, "H", 0x10B),
    ("MajorOperatingSystemVersion", 40, "H", 5),
    ("MinorOperatingSystemVersion", 42, "H", 0),
    ("MajorSubsystemVersion", 48, "H", 5),
    ("MinorSubsystemVersion", 50, "H", 0),
    ("Subsystem (Windows GUI)", 68, "H", 2),
    ("DllCharacteristics", 70, "H", DYNAMIC_BASE | NX_COMPAT | TERMINAL_SERVER_AWARE),
    ("SizeOfStackReserve", 72, "I", 0x100000),
    ("SizeOfHeapReserve", 80, "I", 0x100000),
]

# Windows' own DLLs, present on every installation the program runs on.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "shlwapi.dll", "msvcrt.dll", "advapi32.dll"}


class ImageHeaders(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.exe = built_exe()

    def test_machine_is_i386(self):
        self.assertEqual(self.exe.machine, 0x14C)

    def test_optional_header_fields(self):
        for name, offset, form, expected in FIELDS:
            with self.subTest(name):
                self.assertEqual(self.exe.field(offset, form), expected)

    def test_is_a_32_bit_executable(self):
        flags = EXECUTABLE_IMAGE | MACHINE_32BIT
        self.assertEqual(self.exe.characteristics & flags, flags)

    def test_can_be_relocated(self):
        # A dynamic base is useless without the base relocations to move by.
        self.assertFalse(self.exe.characteristics & RELOCS_STRIPPED)
        self.assertIn(".reloc", self.exe.sections)
        _, size = self.exe.directory(5)
        self.assertGreater(size, 0)


class ImportedDlls(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.exe = built_exe()

    def test_only_windows_dlls(self):
        dlls = {name.lower() for name in self.exe.imported_dlls()}
        self.assertLessEqual({"kernel32.dll", "user32.dll"}, dlls)
        self.assertLessEqual(dlls, SYSTEM_DLLS)

    def test_no_delay_loaded_dlls(self):
        self.assertEqual(self.exe.directory(13), (0, 0))


if __name__ == "__main__":
    unittest.main()
