#!/usr/bin/env python3
"""The release manifest: what a release is made of, beside its programs.

  release_manifest.py write --root R --build B --dist D --arch A --cache C --deps P [--test-build]
      writes D/release-manifest.json: the commit and its date, the
      toolchain's Debian packages, every dependency compiled into the
      programs with its Debian source package, version and the SHA-256 of
      its source files, the build options, and each program's SHA-256
      (signed as in D, and unsigned as linked).
  release_manifest.py packages --arch A
      names the installed Debian packages the manifest describes, whose
      source files scripts/setup.sh records in the cache.
  release_manifest.py check-report --manifest M --report R
      checks that every library a size report (cmake/linkmap.py) shows is a
      dependency of the manifest, named with the manifest's version.
"""
import argparse
import hashlib
import json
import os
import re
import subprocess
import sys

MANIFEST = "release-manifest.json"
# Size report rows that are this project's own code or the system's.
OWN_ROWS = re.compile(r"^(our code|library |program |resources$|system DLL imports$|headers, relocations)")


def debian_arch(arch):
    return {"i686": "i686", "x86_64": "x86-64"}[arch]


def dependencies(arch):
    """What is compiled into the programs, and which size report rows it makes.

    "fetched": a source package scripts/setup.sh unpacks into the cache and
    builds or copies from; "installed": a Debian package the build uses as
    installed (its source files' checksums are recorded by scripts/setup.sh).
    """
    a = debian_arch(arch)
    return [
        {"name": "libcurl", "fetched": "curl", "size_report": ["libcurl"]},
        {"name": "zlib", "fetched": "zlib", "size_report": ["zlib"]},
        {"name": "7z decoder", "fetched": "7zip", "size_report": []},
        {"name": "image decoder (stb_image)", "installed": "libstb-dev", "size_report": []},
        {"name": "C++ library and compiler support", "installed": f"g++-mingw-w64-{a}-posix",
         "size_report": ["C++ library", "compiler support (libgcc)"]},
        {"name": "MinGW-w64 C runtime and threads", "installed": f"mingw-w64-{a}-dev", "size_report": ["C runtime"]},
    ]


def toolchain(arch):
    a = debian_arch(arch)
    return [
        ("compiler", f"g++-mingw-w64-{a}-posix"),
        ("binutils", f"binutils-mingw-w64-{a}"),
        ("MinGW runtime", f"mingw-w64-{a}-dev"),
        ("zlib headers libcurl is configured with", "libz-mingw-w64-dev"),
        ("skin archiver", "7zip"),
        ("build system", "cmake"),
    ]


def sha256_file(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def installed(package):
    out = subprocess.run(["dpkg-query", "-W", "-f=${Version}\t${source:Package}\t${source:Version}", package],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    if out.returncode != 0 or not out.stdout:
        raise ValueError(f"the Debian package {package} is not installed (run ./run setup)")
    version, source, source_version = out.stdout.split("\t")
    return {"package": package, "version": version, "source_package": source, "source_version": source_version}


def installed_packages(arch):
    """The Debian packages whose source files scripts/setup.sh records for the manifest."""
    return [package for _, package in toolchain(arch)] + \
        [dep["installed"] for dep in dependencies(arch) if "installed" in dep]


def recorded_source_files(cache, source, version):
    """The source files' checksums scripts/setup.sh recorded from the package index, or None.

    None where the index no longer listed that version when set-up ran.
    """
    path = os.path.join(cache, "sources", f"{source}_{version}.txt")
    try:
        lines = open(path, encoding="utf-8").read().split("\n")
    except OSError:
        return None
    files = []
    for line in lines:
        if line.strip():
            name, size, sha256 = line.split()
            files.append({"file": name, "size": int(size), "sha256": sha256})
    return files


def add_recorded_source_files(entry, cache):
    files = recorded_source_files(cache, entry["source_package"], entry["source_version"])
    entry["source_files"] = files
    if files is None:
        entry["source_files_missing"] = "the package index listed no source files of this version when set-up ran"


def fetched_source(cache, source):
    """Name, version and source files of a source package in the cache, each file checked against its .dsc."""
    folder = os.path.join(cache, "src", source)
    dscs = sorted(f for f in os.listdir(folder) if f.endswith(".dsc")) if os.path.isdir(folder) else []
    if len(dscs) != 1:
        raise ValueError(f"{folder} should hold one source package (run ./run setup)")
    dsc_path = os.path.join(folder, dscs[0])
    text = open(dsc_path, encoding="utf-8", errors="replace").read()
    fields = dict(re.findall(r"^(Source|Version): (\S+)$", text, re.M))
    listed = re.search(r"^Checksums-Sha256:\n((?: .*\n)+)", text, re.M)
    if "Source" not in fields or "Version" not in fields or not listed:
        raise ValueError(f"{dsc_path} names no source, version or SHA-256 checksums")
    files = [{"file": dscs[0], "size": os.path.getsize(dsc_path), "sha256": sha256_file(dsc_path)}]
    for line in listed.group(1).splitlines():
        sha256, size, name = line.split()
        actual = sha256_file(os.path.join(folder, name))
        if actual != sha256:
            raise ValueError(f"{os.path.join(folder, name)} has SHA-256 {actual}, its .dsc says {sha256}")
        files.append({"file": name, "size": int(size), "sha256": sha256})
    return {"source_package": fields["Source"], "source_version": fields["Version"], "source_files": files}


def read_cmake_cache(build):
    values = {}
    for line in open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8"):
        m = re.match(r"^([A-Za-z_][A-Za-z0-9_]*):[A-Z]+=(.*)$", line.rstrip("\n"))
        if m:
            values[m.group(1)] = m.group(2)
    return values


def program_options(args, target, binary_dir):
    """How a program's own sources were compiled and how it was linked, without this machine's folders."""
    folders = [(os.path.realpath(args.build), "<build>"), (os.path.realpath(args.root), "<source>"),
               (os.path.realpath(args.cache), "<cache>")]

    def general(text):
        for folder, name in folders:
            text = text.replace(folder, name)
        return text

    target_dir = os.path.join(binary_dir, "CMakeFiles", target + ".dir")
    flags = dict(re.findall(r"^(CXX_FLAGS|CXX_DEFINES) = (.*)$",
                            open(os.path.join(target_dir, "flags.make"), encoding="utf-8").read(), re.M))
    # The linker's options: the driver's options of the link command, less
    # the map's path and the symbols kept for delay loading.
    link = [line for line in open(os.path.join(target_dir, "link.txt"), encoding="utf-8")
            if " -o " in line][0].split()
    driver = next(i for i, word in enumerate(link) if "mingw32-g" in os.path.basename(word))
    link_options = [word for word in link[driver + 1:]
                    if word.startswith("-") and not word.startswith(("-Wl,-u,", "-Wl,-Map=")) and word != "-o"]
    return {"compile_options": general(flags.get("CXX_FLAGS", "")),
            "definitions": general(flags.get("CXX_DEFINES", "")),
            "link_options": general(" ".join(link_options))}


def git(root, *args):
    return subprocess.run(["git", "-C", root, *args], stdout=subprocess.PIPE, check=True, text=True).stdout.strip()


def write(args):
    cache_values = read_cmake_cache(args.build)
    status = git(args.root, "status", "--porcelain", "--untracked-files=no")
    manifest = {
        "product": "Melvane Setup",
        "commit": git(args.root, "rev-parse", "HEAD"),
        "commit_date": git(args.root, "log", "-1", "--format=%cI", "HEAD"),
        # A release built with changes that were not committed cannot be
        # made again from its commit.
        "tree": "modified" if status else "clean",
        "source_date_epoch": int(os.environ["SOURCE_DATE_EPOCH"]),
        "architecture": args.arch,
        "toolchain": {},
        "dependencies": [],
        "build_options": {
            "test_build": args.test_build,
            "package_publisher": cache_values.get("MELVANE_PACKAGE_PUBLISHER", ""),
            "cmake": {k: cache_values.get(k, "") for k in ("MELVANE_RELEASE", "MELVANE_SOURCE_DATE_EPOCH")},
            "libcurl_configure": open(os.path.join(args.deps, ".curl-done"), encoding="utf-8").read().split(),
        },
        "programs": [],
    }
    for role, package in toolchain(args.arch):
        entry = installed(package)
        add_recorded_source_files(entry, args.cache)
        manifest["toolchain"][role] = entry
    for dep in dependencies(args.arch):
        entry = {"name": dep["name"]}
        if "fetched" in dep:
            entry.update(fetched_source(args.cache, dep["fetched"]))
        else:
            package = installed(dep["installed"])
            entry.update({"binary_package": package["package"], "binary_version": package["version"],
                          "source_package": package["source_package"], "source_version": package["source_version"]})
            add_recorded_source_files(entry, args.cache)
        entry["size_report"] = dep["size_report"]
        manifest["dependencies"].append(entry)
    with open(os.path.join(args.build, "shipped-programs.txt"), encoding="utf-8") as f:
        for line in f:
            if not line.strip():
                continue
            target, linked, link_map = line.split("\t")[:3]
            name = os.path.basename(linked)
            shipped = os.path.join(args.dist, name)
            unsigned = sha256_file(linked)
            digest = sha256_file(shipped)
            manifest["programs"].append({"file": name, "size": os.path.getsize(shipped), "sha256": digest,
                                         "unsigned_sha256": unsigned, "signed": digest != unsigned,
                                         **program_options(args, target, os.path.dirname(link_map))})
    with open(os.path.join(args.dist, MANIFEST), "w", encoding="utf-8") as f:
        json.dump(manifest, f, indent=2, ensure_ascii=False)
        f.write("\n")
    return 0


def compiled_in(dependency):
    """The Debian package and version of a dependency that went into the programs."""
    if "binary_package" in dependency:
        return dependency["binary_package"], dependency["binary_version"]
    return dependency["source_package"], dependency["source_version"]


def report_rows(report):
    """(program, row name, (package, version) or None) of every size row of a report of cmake/linkmap.py."""
    program = None
    for line in report.splitlines():
        m = re.match(r"^(\S.*?): +[\d,]+ bytes", line)
        if m:
            program = m.group(1)
            continue
        m = re.match(r"^  (\S.*?) {2,}[\d,]+ +[\d.]+%(?:  (\S+) (\S+))?$", line)
        if m and program and not m.group(1).startswith("of which"):
            yield program, m.group(1), (m.group(2), m.group(3)) if m.group(2) else None


def check_report(args):
    manifest = json.load(open(args.manifest, encoding="utf-8"))
    report = open(args.report, encoding="utf-8").read()
    by_row = {}
    for dep in manifest["dependencies"]:
        for row in dep["size_report"]:
            by_row[row] = dep
    problems = []
    rows = list(report_rows(report))
    if not rows:
        problems.append("the report shows no size rows")
    libraries = set()
    for program, row, version in rows:
        if OWN_ROWS.match(row):
            continue
        # The report names a library's Debian package and version after its
        # share: "libcurl  256,264  21.4%  curl 7.88.1-10".
        shown = f"{row} ({' '.join(version)})" if version else row
        dep = by_row.get(row)
        if not dep:
            problems.append(f"{program}: the size report shows {shown}, which the manifest does not list")
        elif version != compiled_in(dep):
            problems.append(f"{program}: the size report shows {shown}, the manifest lists {' '.join(compiled_in(dep))}")
        else:
            libraries.add(shown)
    for problem in problems:
        print(problem)
    if not problems:
        print(f"every library of the size report is in the manifest: {', '.join(sorted(libraries))}")
    return 1 if problems else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    w = sub.add_parser("write")
    for name in ("--root", "--build", "--dist", "--arch", "--cache", "--deps"):
        w.add_argument(name, required=True)
    w.add_argument("--test-build", action="store_true")
    p = sub.add_parser("packages")
    p.add_argument("--arch", required=True)
    c = sub.add_parser("check-report")
    c.add_argument("--manifest", required=True)
    c.add_argument("--report", required=True)
    args = parser.parse_args()
    try:
        if args.command == "packages":
            print("\n".join(installed_packages(args.arch)))
            return 0
        return write(args) if args.command == "write" else check_report(args)
    except (OSError, ValueError, subprocess.CalledProcessError) as e:
        print(f"release_manifest.py: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
