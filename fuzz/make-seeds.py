#!/usr/bin/env python3
"""Sorts the files the tests wrote (KARVELLO_FIXTURE_DIR) into one seed folder per fuzzing target.

  make-seeds.py <fixture folder> <seed folder>

Files of the simple formats become seeds as they are, by their extension. The files a CFD or FE
reader test wrote become bundles (see fuzz/FuzzTargets.h), so companion files stay with their
mesh file: the files of one test in the order written, a new bundle wherever a name comes back.
A project keeps its companion BREP file in its bundle. The regression inputs under
fuzz/regressions/<target>/ are added to their targets.
"""
import hashlib
import pathlib
import re
import shutil
import sys

BUNDLE_MARK = b"@@file "

# Target: extensions of its files, whoever wrote them.
BY_EXTENSION = {
    "stl": {".stl"}, "obj": {".obj"}, "off": {".off"}, "ply": {".ply"}, "asc": {".asc"},
    "pc": {".pc"}, "vol": {".vol"}, "designset": {".vol"}, "brep": {".brep"},
    "iges": {".igs", ".iges"}, "step": {".stp", ".step"}, "dtfapi": {".dtf"},
}
# The point-cloud XYZ files come from the simple formats' tests only: Plot3D grids end in ".xyz" too.
XYZ_SUITES = re.compile(r"^(PointCloudFiles|MeshFileDocument)\.")
# Target: the test suites of its reader; each such test gives bundles.
BY_SUITE = {
    "abaqus": "AbaqusReading", "airbusgri": "AirbusGriReading", "ansys": "AnsysReading",
    "gbi": "GbiReading", "cfx": "CfxReading", "cgns": "CgnsReading", "cart3d": "Cart3dReading",
    "converge": "Cart3dReading", "dtf": "DtfReading", "fieldview": "FieldviewReading",
    "fluent": "FluentReading|FluentNastranCommands", "nastran": "NastranReading",
    "netcdf": "NetCdfReading", "openfoam": "OpenFoamReading", "plot3d": "Plot3dReading",
    "polyflow": "PolyflowReading", "raven": "RavenReading", "sctetra": "ScTetraReading",
    "starccm": "StarCcmReading|StarCcmImportCommand", "starcd": "StarCdReading",
    "usm3d": "Usm3dReading",
}
# Seeds above this size slow the bounded runs and teach the fuzzer nothing a small file does not.
LARGEST_SEED = 256 * 1024


def written_name(path):
    """The file's own name, without the number the tests' copy put before it."""
    return path.name.split("-", 1)[1]


def bundles(files):
    """The files of one test as bundles: a name that comes back starts the next bundle."""
    current, names = [], set()
    for path in files:
        name = written_name(path)
        if name in names:
            yield current
            current, names = [], set()
        current.append(path)
        names.add(name)
    if current:
        yield current


def bundle_bytes(files):
    """Each file after its mark line; the line end before the next mark belongs to neither."""
    return b"\n".join(BUNDLE_MARK + written_name(path).encode() + b"\n" + path.read_bytes() for path in files)


def add(seeds, target, data):
    if len(data) > LARGEST_SEED:
        return
    folder = seeds / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / hashlib.sha1(data).hexdigest()).write_bytes(data)


def main():
    fixtures, seeds = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    if seeds.exists():
        shutil.rmtree(seeds)
    seeds.mkdir(parents=True)
    for test in sorted(p for p in fixtures.iterdir() if p.is_dir()):
        files = sorted(test.iterdir())
        for path in files:
            extension = path.suffix.lower()
            for target, extensions in BY_EXTENSION.items():
                if extension in extensions:
                    add(seeds, target, path.read_bytes())
            if extension == ".xyz" and XYZ_SUITES.match(test.name):
                add(seeds, "xyz", path.read_bytes())
            if extension == ".kvj":
                companion = [p for p in files if written_name(p).lower() == path.stem.split("-", 1)[1].lower() + ".brep"]
                add(seeds, "kvj", bundle_bytes([path] + companion))
        for target, suites in BY_SUITE.items():
            if re.match(r"^(%s)\." % suites, test.name):
                for bundle in bundles(files):
                    add(seeds, target, bundle_bytes(bundle))
    regressions = pathlib.Path(__file__).resolve().parent / "regressions"
    for folder in sorted(p for p in regressions.glob("*") if p.is_dir()):
        for path in sorted(folder.iterdir()):
            add(seeds, folder.name, path.read_bytes())
    for target in sorted(BY_EXTENSION.keys() | BY_SUITE.keys() | {"xyz", "kvj"}):
        count = len(list((seeds / target).glob("*"))) if (seeds / target).exists() else 0
        print(f"{target}: {count} seeds")


if __name__ == "__main__":
    main()
