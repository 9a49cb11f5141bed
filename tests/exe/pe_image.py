"""Reads a PE32 file the way the Windows loader and shell see it: the
headers, the imported DLLs and the resource directory."""

import os
import struct


def built_exe():
    """The Kanrix.exe under test, named by the environment."""
    return PeImage(os.environ["KANRIX_EXE"])


class PeImage:
    def __init__(self, path):
        with open(path, "rb") as file:
            self.data = file.read()
        (pe_offset,) = struct.unpack_from("<I", self.data, 0x3C)
        if self.data[:2] != b"MZ" or self.data[pe_offset:pe_offset + 4] != b"PE\0\0":
            raise ValueError(path + " is not a PE file")
        coff = pe_offset + 4
        (self.machine, section_count, _, _, _, optional_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", self.data, coff)
        self.optional = coff + 20
        (self.magic,) = struct.unpack_from("<H", self.data, self.optional)
        self.sections = {}
        table = self.optional + optional_size
        for i in range(section_count):
            name, virtual_size, rva, raw_size, raw_offset = struct.unpack_from(
                "<8sIIII", self.data, table + 40 * i)
            self.sections[name.rstrip(b"\0").decode()] = (rva, virtual_size, raw_offset, raw_size)

    def field(self, offset, form):
        """A field of the optional header (PE32 layout), by its offset."""
        return struct.unpack_from("<" + form, self.data, self.optional + offset)[0]

    def directory(self, index):
        """(rva, size) of a data directory entry."""
        return struct.unpack_from("<II", self.data, self.optional + 96 + 8 * index)

    def offset(self, rva):
        for start, virtual_size, raw_offset, raw_size in self.sections.values():
            if start <= rva < start + max(virtual_size, raw_size):
                return raw_offset + rva - start
        raise ValueError("RVA %#x lies in no section" % rva)

    def c_string(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def imported_dlls(self):
        rva, _ = self.directory(1)
        names = []
        at = self.offset(rva)
        while True:
            descriptor = struct.unpack_from("<5I", self.data, at)
            if not any(descriptor):
                return names
            names.append(self.c_string(descriptor[3]))
            at += 20

    def resources(self):
        """{(type, name, language): bytes}; ids are numbers, names strings."""
        root_rva, _ = self.directory(2)
        root = self.offset(root_rva)
        found = {}

        def walk(table, path):
            named, numbered = struct.unpack_from("<HH", self.data, root + table + 12)
            for i in range(named + numbered):
                key, target = struct.unpack_from("<II", self.data, root + table + 16 + 8 * i)
                if key & 0x80000000:
                    at = root + (key & 0x7FFFFFFF)
                    (length,) = struct.unpack_from("<H", self.data, at)
                    key = self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
                if target & 0x80000000:
                    walk(target & 0x7FFFFFFF, path + (key,))
                else:
                    data_rva, size = struct.unpack_from("<II", self.data, root + target)
                    start = self.offset(data_rva)
                    found[path + (key,)] = self.data[start:start + size]

        walk(0, ())
        return found
