#!/usr/bin/env python3
"""Reads a GNU ld link map of a shipped program.

  linkmap.py check  --map M --program P   fails (and deletes P, so the next
      build links and checks again) when the C++ library's locale or stream
      machinery is linked in, naming the objects of ours that pulled it in.
  linkmap.py report --map M --program P   prints P's size and what it is
      made of: our libraries, libcurl, the C++ library, the C runtime ...,
      and the share of each file given with --part (the skin archive).
      With --manifest (the release's, scripts/release_manifest.py) each
      library is named with its Debian package and version, and so
      is every dependency compiled in.
"""
import argparse
import json
import os
import re
import sys

CXX_LIBRARIES = ("libstdc++.a", "libsupc++.a")
# libstdc++ members that make up locales, facets and streams; any one of them
# drags in most of the others through std::locale's facet table.
STREAM_MEMBER = re.compile(
    r"(locale|ios|stream|codecvt|ctype|facets|numpunct|moneypunct|monetary|numeric_members|"
    r"time_members|messages_members|collate|basic_file|c\+\+locale)")
# Output sections that take no room in the stripped file.
NOT_IN_FILE = re.compile(r"^\.(bss|debug|zdebug|stab)")
ARCHIVE_MEMBER = re.compile(r"^(.*?\.a)\((.*)\)$")


def split_input(name):
    """'/x/libfoo.a(bar.o)' -> ('/x/libfoo.a', 'bar.o'); a plain object -> (path, '')."""
    m = ARCHIVE_MEMBER.match(name)
    return (m.group(1), m.group(2)) if m else (name, "")


def read_inclusions(lines):
    """member -> (referring input, symbol) from the map's first section."""
    inclusions = {}
    member = None
    for line in lines:
        if line.startswith("Discarded input sections") or line.startswith("Memory Configuration"):
            break
        if not line.strip() or line.startswith("Archive member included"):
            continue
        if not line[0].isspace():
            # A short member name shares its line with the referrer.
            parts = re.split(r"\s{2,}", line.strip(), maxsplit=1)
            member = parts[0]
            if len(parts) == 2:
                inclusions[member] = parse_referrer(parts[1])
                member = None
        elif member:
            inclusions[member] = parse_referrer(line.strip())
            member = None
    return inclusions


def parse_referrer(text):
    # Inputs read through the compiler's plugin (whole-program optimisation)
    # carry a note between the file and the symbol.
    text = text.replace(" (symbol from plugin)", "")
    m = re.match(r"^(.*?) \((.*)\)$", text)
    return (m.group(1), m.group(2)) if m else (text, "")


def read_contributions(lines):
    """input file -> bytes it adds to sections that stay in the stripped file."""
    sizes = {}
    in_memory_map = False
    keep = False
    pending = None  # an input section whose name filled its line
    for line in lines:
        if line.startswith("Linker script and memory map"):
            in_memory_map = True
            continue
        if not in_memory_map or not line.strip():
            continue
        if not line[0].isspace():
            keep = line.startswith(".") and not NOT_IN_FILE.match(line)
            pending = None
            continue
        if not keep:
            continue
        fields = line.split(None, 3)
        if line.startswith(" .") and len(fields) == 1:
            pending = fields[0]
            continue
        if pending and len(fields) >= 3 and fields[0].startswith("0x") and fields[1].startswith("0x"):
            add(sizes, fields[1], line.split(None, 2)[2])
        elif line.startswith(" .") and len(fields) >= 4 and fields[1].startswith("0x") and fields[2].startswith("0x"):
            add(sizes, fields[2], fields[3])
        pending = None
    return sizes


def add(sizes, size_text, name):
    name = name.strip()
    try:
        size = int(size_text, 16)
    except ValueError:
        return
    if size and name and not name.startswith("LONG") and name != "dll stuff":
        sizes[name] = sizes.get(name, 0) + size


def category(name, build_dir, link_dir):
    archive, member = split_input(name)
    archive = os.path.normpath(os.path.join(link_dir, archive))
    base = os.path.basename(archive)
    if "ltrans" in base:
        return "our code (whole-program optimised)"
    if base == "libcurl.a":
        return "libcurl"
    if base == "libz.a":
        return "zlib"
    if base in CXX_LIBRARIES:
        return "C++ library"
    if base in ("libgcc.a", "libgcc_eh.a") or base.startswith("crtbegin") or base.startswith("crtend"):
        return "compiler support (libgcc)"
    if base in ("libmingw32.a", "libmingwex.a", "libmoldname.a", "libmsvcrt.a", "libpthread.a",
                "libwinpthread.a") or base.startswith("crt"):
        return "C runtime"
    if base.endswith("_delay.a"):
        return "system DLL imports"
    if archive.startswith(build_dir + os.sep):
        if base.endswith(".res") or base.endswith(".rc.res"):
            return "resources"
        if base.startswith("lib") and base.endswith(".a"):
            return "library " + base[3:-2]
        m = re.search(r"/CMakeFiles/([^/]+)\.dir/", archive)
        return "program " + (m.group(1) if m else base)
    return "system DLL imports"


def short(name):
    archive, member = split_input(name)
    return f"{os.path.basename(archive)}({member})" if member else os.path.basename(archive)


def package_version(dependency):
    """A manifest dependency as the report names it: the Debian package and version compiled in."""
    if "binary_package" in dependency:
        return f"{dependency['binary_package']} {dependency['binary_version']}"
    return f"{dependency['source_package']} {dependency['source_version']}"


def check(args):
    with open(args.map, encoding="utf-8", errors="replace") as f:
        inclusions = read_inclusions(f)
    program = os.path.basename(args.program)
    found = {}
    for member in inclusions:
        archive, name = split_input(member)
        if os.path.basename(archive) not in CXX_LIBRARIES or not STREAM_MEMBER.search(name):
            continue
        # Follow the references back to the first input that is not the C++
        # library itself: the object that asked for it.
        chain = [member]
        referrer, symbol = inclusions[member]
        while referrer in inclusions and os.path.basename(split_input(referrer)[0]) in CXX_LIBRARIES \
                and referrer not in chain:
            chain.append(referrer)
            referrer, symbol = inclusions[referrer]
        found.setdefault(referrer, (symbol, chain[-1]))
    if not found:
        return 0
    print(f"error: {program} links the C++ library's locale and stream machinery; "
          "shipped code formats with snprintf and splits text itself.", file=sys.stderr)
    for referrer, (symbol, member) in sorted(found.items()):
        print(f"error:   {short(referrer)} pulls in {short(member)} through {symbol}", file=sys.stderr)
    try:
        os.remove(args.program)
    except OSError:
        pass
    return 1


def report(args):
    with open(args.map, encoding="utf-8", errors="replace") as f:
        sizes = read_contributions(f)
    # The linker names inputs as they were given, relative to the folder it
    # ran in: the one the map is written to.
    link_dir = os.path.dirname(os.path.abspath(args.map))
    build_dir = os.path.abspath(args.build_dir or link_dir)
    total = os.path.getsize(args.program)
    groups = {}
    for name, size in sizes.items():
        key = category(name, build_dir, link_dir)
        groups[key] = groups.get(key, 0) + size
    attributed = sum(groups.values())
    name = os.path.basename(args.program)
    print(f"{name}: {total:>9,} bytes ({total / 1024:.0f} KB)" +
          (f", goal {args.goal:,} bytes: {'met' if total <= args.goal else 'NOT met'}" if args.goal else ""))
    dependencies = json.load(open(args.manifest, encoding="utf-8"))["dependencies"] if args.manifest else []
    versions = {row: package_version(dep) for dep in dependencies for row in dep["size_report"]}
    rows = sorted(groups.items(), key=lambda kv: -kv[1])
    rows.append(("headers, relocations and alignment", max(0, total - attributed)))
    for key, size in rows:
        version = f"  {versions[key]}" if key in versions else ""
        print(f"  {key:<40} {size:>9,}  {100.0 * size / total:5.1f}%{version}")
    for part in args.part:
        label, _, path = part.partition("=")
        size = os.path.getsize(path)
        print(f"  of which {label + ' (' + os.path.basename(path) + ')':<31} {size:>9,}  {100.0 * size / total:5.1f}%")
    print(f"  largest objects:")
    for member, size in sorted(sizes.items(), key=lambda kv: -kv[1])[:args.top]:
        print(f"    {short(member):<56} {size:>9,}")
    if dependencies:
        print(f"  compiled in (release manifest):")
        for dep in dependencies:
            print(f"    {dep['name']}: {package_version(dep)}")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=("check", "report"))
    parser.add_argument("--map", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--build-dir", help="the build tree whose libraries count as ours")
    parser.add_argument("--goal", type=int, help="size goal in bytes, printed beside the size")
    parser.add_argument("--top", type=int, default=8)
    parser.add_argument("--manifest", help="the release manifest, for the dependencies' versions")
    parser.add_argument("--part", action="append", default=[],
                        help="LABEL=FILE: a file built into the program whose share is printed")
    args = parser.parse_args()
    return check(args) if args.command == "check" else report(args)


if __name__ == "__main__":
    sys.exit(main())
