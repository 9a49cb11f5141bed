"""The resources of Kanrix.exe other than the icon pictures: what is there,
the usage text, the version block and the manifest."""

import struct
import unittest
import xml.etree.ElementTree as ET

from pe_image import built_exe

RT_ICON, RT_STRING, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 6, 14, 16, 24
JAPANESE, ENGLISH_US = 0x0411, 0x0409

USAGE_LINES = [
    "使用方法:",
    ">Kanrix.exe [COMポート コマンド1 パラメータ1 [コマンド2 パラメータ2] ...]",
    "",
    "1. COMポートはAQUOSの接続された箇所(通常はCOM1\uff5e4)を指定して下さい。",
    "2. コマンドとパラメータの組み合わせを複数指定した場合は順番に実行されます。",
    "3. パラメータはスペースで長さを調整する必要はありません。",
    '4. パラメータを省略したい場合は"-"を指定して下さい。',
]

VERSION_STRINGS = {
    "Comments": "AQUOSをRS-232Cで操作するためのツール",
    "CompanyName": "NONE",
    "FileDescription": "Kanrix",
    "FileVersion": "1, 0, 3, 1",
    "InternalName": "Kanrix",
    "LegalCopyright": "Copyright (C) 2026 Kanrix",
    "OriginalFilename": "Kanrix.exe",
    "ProductName": "Kanrix",
    "ProductVersion": "1, 0, 3, 1",
}

# VS_FIXEDFILEINFO: field name, expected value.
FIXED_FIELDS = [
    ("dwSignature", 0xFEEF04BD),
    ("dwStrucVersion", 0x00010000),
    ("dwFileVersionMS", 0x00010000),
    ("dwFileVersionLS", 0x00030001),
    ("dwProductVersionMS", 0x00010000),
    ("dwProductVersionLS", 0x00030001),
    ("dwFileFlagsMask", 0x17),
    ("dwFileFlags", 0),
    ("dwFileOS", 4),
    ("dwFileType", 1),
    ("dwFileSubtype", 0),
    ("dwFileDateMS", 0),
    ("dwFileDateLS", 0),
]

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
MANIFEST_TREE = (ASM_V1 + "assembly", {"manifestVersion": "1.0"}, "", [
    (ASM_V3 + "trustInfo", {}, "", [
        (ASM_V3 + "security", {}, "", [
            (ASM_V3 + "requestedPrivileges", {}, "", [
                (ASM_V3 + "requestedExecutionLevel",
                 {"level": "asInvoker", "uiAccess": "false"}, "", []),
            ]),
        ]),
    ]),
])


def string_block(data):
    """The 16 strings of a string table block, all of its bytes consumed."""
    strings = []
    at = 0
    for _ in range(16):
        (length,) = struct.unpack_from("<H", data, at)
        strings.append(data[at + 2:at + 2 + 2 * length].decode("utf-16-le"))
        at += 2 + 2 * length
    if at != len(data):
        raise ValueError("%d bytes after the 16 strings" % (len(data) - at))
    return strings


def align(offset):
    return (offset + 3) & ~3


def version_node(data, at=0):
    """One node of a version block: (key, type, value bytes, children).
    A text value's length counts UTF-16 units, a binary one's bytes."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    value_at = align(key_end + 2)
    value_end = value_at + (2 * value_length if kind == 1 else value_length)
    children = []
    child = align(value_end)
    while child < at + length:
        children.append(version_node(data, child))
        (child_length,) = struct.unpack_from("<H", data, child)
        child = align(child + child_length)
    return key, kind, data[value_at:value_end], children


def element_tree(element):
    """An XML element as (tag, attributes, text, children), for comparing whole;
    the text is whatever is not blank inside the element or right after it."""
    text = (element.text or "").strip() + (element.tail or "").strip()
    return (element.tag, dict(element.attrib), text, [element_tree(child) for child in element])


class ResourceDirectory(unittest.TestCase):
    def test_exactly_the_program_resources(self):
        expected = (
            {(RT_ICON, image, JAPANESE) for image in range(1, 9)}
            | {(RT_GROUP_ICON, group, JAPANESE) for group in (130, 132, 133, 134)}
            | {(RT_STRING, 9, JAPANESE), (RT_VERSION, 1, JAPANESE), (RT_MANIFEST, 1, ENGLISH_US)}
        )
        self.assertEqual(set(built_exe().resources()), expected)


class UsageText(unittest.TestCase):
    def test_string_129_is_the_whole_usage_text(self):
        # Block 9 holds strings 128 to 143; the program has only 129.
        strings = string_block(built_exe().resources()[(RT_STRING, 9, JAPANESE)])
        self.assertEqual(strings[1], "\n".join(USAGE_LINES))
        self.assertEqual(len(strings[1].encode("utf-16-le")) // 2, 204)
        self.assertEqual(strings[:1] + strings[2:], [""] * 15)


class VersionBlock(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = version_node(built_exe().resources()[(RT_VERSION, 1, JAPANESE)])

    def child(self, node, key):
        matches = [child for child in node[3] if child[0] == key]
        self.assertEqual(len(matches), 1, key)
        return matches[0]

    def test_fixed_part(self):
        key, _, value, _ = self.root
        self.assertEqual(key, "VS_VERSION_INFO")
        self.assertEqual(len(value), 4 * len(FIXED_FIELDS))
        for (name, expected), actual in zip(FIXED_FIELDS, struct.unpack("<13I", value)):
            with self.subTest(name):
                self.assertEqual(actual, expected)

    def test_blocks(self):
        self.assertEqual([child[0] for child in self.root[3]], ["StringFileInfo", "VarFileInfo"])
        tables = self.child(self.root, "StringFileInfo")[3]
        self.assertEqual([table[0] for table in tables], ["041104b0"])

    def test_strings(self):
        table = self.child(self.child(self.root, "StringFileInfo"), "041104b0")
        strings = {}
        for key, kind, value, _ in table[3]:
            self.assertEqual(kind, 1, key)
            strings[key] = value.decode("utf-16-le")
        self.assertEqual(strings, {key: text + "\0" for key, text in VERSION_STRINGS.items()})

    def test_translation(self):
        var_file_info = self.child(self.root, "VarFileInfo")
        self.assertEqual([child[0] for child in var_file_info[3]], ["Translation"])
        _, kind, value, _ = var_file_info[3][0]
        self.assertEqual((kind, value), (0, struct.pack("<HH", 0x0411, 1200)))


class Manifest(unittest.TestCase):
    def test_runs_as_invoker_and_says_nothing_else(self):
        document = built_exe().resources()[(RT_MANIFEST, 1, ENGLISH_US)]
        self.assertEqual(element_tree(ET.fromstring(document)), MANIFEST_TREE)


if __name__ == "__main__":
    unittest.main()
