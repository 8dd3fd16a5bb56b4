#!/usr/bin/env python3
"""Installs a build into a staging folder (DESTDIR) for several prefixes, as `make install` does,
and checks the tree: exactly the expected files, the engine runs from there, the manual page is
the one in doc/, the plugin file names the engine; then the uninstall script removes it all.

    check_install.py --build BUILD_DIR --source SOURCE_DIR [--bindir games] [--tools]

--bindir and --tools repeat the build's ZORVANI_GAMES_BINDIR and ZORVANI_INSTALL_TOOLS.

The install rewrites BUILD_DIR/install_manifest.txt; a manifest from a real install is put back
afterwards, so `make uninstall` still removes that one.
"""
import argparse
import gzip
import os
import shutil
import subprocess
import sys
import tempfile

# What an install holds, relative to the prefix, the engine's folder aside.
INSTALLED = [
    "share/doc/zorvani/LICENSE",
    "share/doc/zorvani/README.md",
    "share/doc/zorvani/changelog.gz",
    "share/doc/zorvani/copyright",
    "share/games/plugins/logos/zorvani.png",
    "share/games/plugins/xboard/zorvani.eng",
    "share/man/man6/zorvani.6.gz",
]
PREFIXES = ["/usr", "/usr/local", "/opt/zorvani"]


def files_under(root):
    found = []
    for folder, _, names in os.walk(root):
        for name in names:
            found.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(found)


def check_prefix(build, source, prefix, stage, programs):
    """Returns a list of faults for one install into stage + prefix."""
    faults = []
    env = dict(os.environ, DESTDIR=stage)
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    root = stage + prefix
    expected = sorted(INSTALLED + programs)
    found = files_under(stage)
    wanted = sorted(os.path.relpath(os.path.join(root, f), stage) for f in expected)
    if found != wanted:
        faults.append(f"{prefix}: files {found}, expected {wanted}")
        return faults

    engine = os.path.join(root, programs[0])
    if not os.access(engine, os.X_OK):
        faults.append(f"{prefix}: {engine} is not executable")
    with tempfile.TemporaryDirectory() as work:
        run = subprocess.run([engine], input="quit\n", capture_output=True, text=True,
                             cwd=work, timeout=30)
        if run.returncode != 0 or "Zorvani chess engine v" not in run.stdout:
            faults.append(f"{prefix}: installed engine gave status {run.returncode}, "
                          f"output {run.stdout[:200]!r}")

    with gzip.open(os.path.join(root, "share/man/man6/zorvani.6.gz"), "rb") as page:
        with open(os.path.join(source, "doc/zorvani.6"), "rb") as original:
            if page.read() != original.read():
                faults.append(f"{prefix}: the installed manual page differs from doc/zorvani.6")

    # xboard's engine file goes in unchanged: its first line is the format line xboard's plugin
    # scan reads (a file without it is skipped, which the package round trip's real xboard
    # catches), then the command that starts the engine and the variants.
    with open(os.path.join(root, "share/games/plugins/xboard/zorvani.eng")) as plugin:
        installed = plugin.read()
    with open(os.path.join(source, "packaging/zorvani.eng")) as original:
        packaged = original.read()
    lines = installed.splitlines()
    if installed != packaged or lines[1:] != ["zorvani", "chess"]:
        faults.append(f"{prefix}: plugin file reads {lines}")

    manifest = os.path.join(build, "install_manifest.txt")
    subprocess.run(["cmake", f"-DMANIFEST={manifest}", "-P",
                    os.path.join(source, "cmake/uninstall.cmake")],
                   env=env, check=True, stdout=subprocess.DEVNULL)
    left = files_under(stage)
    if left:
        faults.append(f"{prefix}: uninstall left {left}")
    if os.path.exists(os.path.join(root, "share/doc/zorvani")):
        faults.append(f"{prefix}: uninstall left the doc folder")
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--bindir", default="games")
    parser.add_argument("--tools", action="store_true")
    args = parser.parse_args()
    names = ["zorvani"] + (["zorvani-perft", "zorvani-bench"] if args.tools else [])
    programs = [os.path.join(args.bindir, name) for name in names]

    manifest = os.path.join(args.build, "install_manifest.txt")
    saved = manifest + ".before-install-test"
    had_manifest = os.path.exists(manifest)
    if had_manifest:
        shutil.copy2(manifest, saved)
    faults = []
    try:
        for prefix in PREFIXES:
            with tempfile.TemporaryDirectory() as stage:
                faults += check_prefix(args.build, args.source, prefix, stage, programs)
    finally:
        if had_manifest:
            os.replace(saved, manifest)
        elif os.path.exists(manifest):
            os.remove(manifest)
    for fault in faults:
        print("FAIL:", fault)
    if not faults:
        print(f"staged install and uninstall clean for {', '.join(PREFIXES)}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
