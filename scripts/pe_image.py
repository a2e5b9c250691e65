#!/usr/bin/env python3
"""Compares Windows programs and takes their signatures off.

  pe_image.py compare A B
      prints "identical" when the two files are byte for byte the same, else
      names the first part of A's layout where they differ (a header field,
      the section table, a section, the signature; the header's checksum
      only when nothing else differs) and exits 1.
  pe_image.py unsign SIGNED OUT
      writes SIGNED without its Authenticode signature to OUT: osslsigncode
      takes the signature off, then the header's checksum is computed anew
      over what is left, as the linker computed it over the unsigned program.
  pe_image.py check-signed SIGNED SHA256
      takes SIGNED's signature off and checks that what is left has the
      SHA-256 given (hex, or a file whose first word it is); exits 1 if not.
"""
import hashlib
import os
import struct
import subprocess
import sys
import tempfile

COFF_FIELDS = [(0, 2, "Machine"), (2, 2, "NumberOfSections"), (4, 4, "TimeDateStamp"),
               (8, 4, "PointerToSymbolTable"), (12, 4, "NumberOfSymbols"),
               (16, 2, "SizeOfOptionalHeader"), (18, 2, "Characteristics")]
# Offsets into the optional header; PE32+ has no BaseOfData and 8-byte
# image base and stack and heap sizes.
OPTIONAL_FIELDS_32 = [(0, 2, "Magic"), (2, 2, "LinkerVersion"), (4, 4, "SizeOfCode"),
                      (8, 4, "SizeOfInitializedData"), (12, 4, "SizeOfUninitializedData"),
                      (16, 4, "AddressOfEntryPoint"), (20, 4, "BaseOfCode"), (24, 4, "BaseOfData"),
                      (28, 4, "ImageBase"), (32, 4, "SectionAlignment"), (36, 4, "FileAlignment"),
                      (40, 12, "OperatingSystem/Image/SubsystemVersion"), (52, 4, "Win32VersionValue"),
                      (56, 4, "SizeOfImage"), (60, 4, "SizeOfHeaders"), (64, 4, "CheckSum"),
                      (68, 2, "Subsystem"), (70, 2, "DllCharacteristics"),
                      (72, 16, "StackAndHeapSizes"), (88, 4, "LoaderFlags"), (92, 4, "NumberOfRvaAndSizes")]
OPTIONAL_FIELDS_64 = [(0, 2, "Magic"), (2, 2, "LinkerVersion"), (4, 4, "SizeOfCode"),
                      (8, 4, "SizeOfInitializedData"), (12, 4, "SizeOfUninitializedData"),
                      (16, 4, "AddressOfEntryPoint"), (20, 4, "BaseOfCode"), (24, 8, "ImageBase"),
                      (32, 4, "SectionAlignment"), (36, 4, "FileAlignment"),
                      (40, 12, "OperatingSystem/Image/SubsystemVersion"), (52, 4, "Win32VersionValue"),
                      (56, 4, "SizeOfImage"), (60, 4, "SizeOfHeaders"), (64, 4, "CheckSum"),
                      (68, 2, "Subsystem"), (70, 2, "DllCharacteristics"),
                      (72, 32, "StackAndHeapSizes"), (104, 4, "LoaderFlags"), (108, 4, "NumberOfRvaAndSizes")]
DIRECTORIES = ["export", "import", "resource", "exception", "certificate", "base relocation", "debug",
               "architecture", "global pointer", "TLS", "load configuration", "bound import",
               "import address", "delay import", "CLR runtime", "reserved"]
CERTIFICATE_DIRECTORY = 4


class Layout:
    """Where the parts of a PE file lie: (start, end, name) in file order."""

    def __init__(self, data):
        if len(data) < 0x40 or data[:2] != b"MZ":
            raise ValueError("not a Windows program (no MZ header)")
        pe = struct.unpack_from("<I", data, 0x3c)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a Windows program (no PE signature)")
        coff = pe + 4
        sections, optional_size = struct.unpack_from("<H12xH", data, coff + 2)
        optional = coff + 20
        magic = struct.unpack_from("<H", data, optional)[0]
        wide = magic == 0x20b
        fields = OPTIONAL_FIELDS_64 if wide else OPTIONAL_FIELDS_32
        directories = optional + (112 if wide else 96)
        self.checksum_offset = optional + 64
        self.certificate_entry = directories + 8 * CERTIFICATE_DIRECTORY
        self.parts = [(0, pe, "DOS header and stub"), (pe, coff, "PE signature")]
        self.parts += [(coff + o, coff + o + n, "header field " + name) for o, n, name in COFF_FIELDS]
        self.parts += [(optional + o, optional + o + n, "header field " + name) for o, n, name in fields]
        count = (optional + optional_size - directories) // 8
        self.parts += [(directories + 8 * i, directories + 8 * i + 8,
                        "data directory entry " + (DIRECTORIES[i] if i < len(DIRECTORIES) else str(i)))
                       for i in range(count)]
        table = optional + optional_size
        self.sections = []
        for i in range(sections):
            entry = table + 40 * i
            name = data[entry:entry + 8].rstrip(b"\0").decode("ascii", "replace")
            raw_size, raw_offset = struct.unpack_from("<II", data, entry + 16)
            self.parts.append((entry, entry + 40, "section table entry " + name))
            if raw_size:
                self.sections.append((raw_offset, raw_offset + raw_size, "section " + name))
        self.parts += self.sections
        cert_offset, cert_size = struct.unpack_from("<II", data, self.certificate_entry)
        self.signature = (cert_offset, cert_offset + cert_size) if cert_size else None
        if self.signature:
            self.parts.append((cert_offset, cert_offset + cert_size, "signature (certificate table)"))

    def name_of(self, offset):
        for start, end, name in self.parts:
            if start <= offset < end:
                return name, offset - start
        last = max(end for _, end, _ in self.parts)
        return ("header padding", offset) if offset < last else ("data after the last section", offset - last)


def pe_checksum(data, checksum_offset):
    """The PE header checksum: 16-bit sums with carries folded in, plus the length."""
    padded = bytearray(data)
    padded[checksum_offset:checksum_offset + 4] = b"\0\0\0\0"
    if len(padded) % 2:
        padded.append(0)
    total = sum(struct.unpack("<%dH" % (len(padded) // 2), padded))
    while total >> 16:
        total = (total & 0xffff) + (total >> 16)
    return (total + len(data)) & 0xffffffff


def compare(a_path, b_path):
    a = open(a_path, "rb").read()
    b = open(b_path, "rb").read()
    if a == b:
        print("identical")
        return 0
    common = min(len(a), len(b))
    differing = (i for i in range(common) if a[i] != b[i])
    try:
        layout = Layout(a)
        # The checksum covers the whole file: it names a difference only
        # where nothing else differs.
        checksum = range(layout.checksum_offset, layout.checksum_offset + 4)
        first = next((i for i in differing if i not in checksum), common)
        if first == common and len(a) == len(b):
            first = checksum.start
        name, into = layout.name_of(first)
        where = f"{name} (file offset 0x{first:x}, 0x{into:x} into it)"
    except ValueError:
        first = next(differing, common)
        where = f"file offset 0x{first:x}"
    sizes = f"; sizes {len(a):,} and {len(b):,} bytes" if len(a) != len(b) else ""
    print(f"differs: first in {where}{sizes}")
    return 1


def unsign(signed_path, out_path):
    """Writes the program without its signature; raises ValueError if it had none."""
    data = open(signed_path, "rb").read()
    if not Layout(data).signature:
        raise ValueError(f"{signed_path} carries no signature")
    with tempfile.TemporaryDirectory() as work:
        bare = os.path.join(work, "unsigned.exe")
        result = subprocess.run(["osslsigncode", "remove-signature", "-in", signed_path, "-out", bare],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if result.returncode != 0 or not os.path.exists(bare):
            said = result.stdout.strip().splitlines()
            raise ValueError(f"osslsigncode could not remove the signature of {signed_path}"
                             + (f": {said[-1]}" if said else ""))
        data = bytearray(open(bare, "rb").read())
    layout = Layout(data)
    if layout.signature:
        raise ValueError(f"{signed_path} still carries a signature after osslsigncode removed it")
    # Signing sets the checksum over the signed file, and taking the
    # signature off leaves it wrong for what is left.
    struct.pack_into("<I", data, layout.checksum_offset, pe_checksum(data, layout.checksum_offset))
    with open(out_path, "wb") as f:
        f.write(data)


def check_signed(signed_path, expected):
    if os.path.isfile(expected):
        expected = open(expected, encoding="utf-8").read().split()[0]
    expected = expected.lower()
    with tempfile.TemporaryDirectory() as work:
        bare = os.path.join(work, "unsigned.exe")
        unsign(signed_path, bare)
        digest = hashlib.sha256(open(bare, "rb").read()).hexdigest()
    name = os.path.basename(signed_path)
    if digest == expected:
        print(f"{name}: its signature removed, it is the unsigned program {digest}")
        return 0
    print(f"{name}: its signature removed, it is NOT the unsigned program: SHA-256 {digest}, expected {expected}")
    return 1


def main(argv):
    try:
        if len(argv) == 3 and argv[0] == "compare":
            return compare(argv[1], argv[2])
        if len(argv) == 3 and argv[0] == "unsign":
            unsign(argv[1], argv[2])
            return 0
        if len(argv) == 3 and argv[0] == "check-signed":
            return check_signed(argv[1], argv[2])
    except (OSError, ValueError) as e:
        print(f"pe_image.py: {e}", file=sys.stderr)
        return 2
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
