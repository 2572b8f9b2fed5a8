#!/usr/bin/env python3
"""Checks the includes of source/ against the dependency table of
source/README.md: a folder includes only the folders its row allows, and
nothing outside ui/ and plugin/ includes a GUI module. Prints each breach;
exits 1 when there is one."""
import pathlib
import re
import sys

source = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "source")
rows = []
for line in (source / "README.md").read_text().splitlines():
    cells = [c.strip() for c in line.strip().strip("|").split("|")]
    if len(cells) == 3 and re.fullmatch(r"`\w+/`", cells[0]):
        rows.append((cells[0].strip("`/"), cells[2]))
if not rows:
    sys.exit("no dependency table in " + str(source / "README.md"))

order = [name for name, _ in rows]
allowed = {}
for index, (name, rule) in enumerate(rows):
    names = set(re.findall(r"`(\w+)/`", rule))
    if "everything below" in rule:
        names |= set(order[index + 1:])
    allowed[name] = names

# The processor's createEditor is the one place outside ui/ that reaches up.
exceptions = {("plugin/PluginProcessor.cpp", "ui")}
gui_modules = ("juce_gui_basics", "juce_gui_extra", "juce_audio_utils", "juce_opengl")
headless = set(order) - {"ui", "plugin"}

breaches = []
# Dependencies point down the table: a row that allows a folder above it
# makes a cycle possible.
for index, (name, _) in enumerate(rows):
    for target in sorted(allowed[name] - set(order[index + 1:])):
        if not any(target == t for _, t in exceptions) or name != "plugin":
            breaches.append(f"source/README.md: {name}/ may depend on {target}/, which is above it")
folders_on_disk = {p.name for p in source.iterdir() if p.is_dir()}
for missing in sorted(folders_on_disk - set(order)):
    breaches.append(f"{missing}/ is not in the table")
for path in sorted(source.rglob("*")):
    if path.suffix not in (".h", ".cpp"):
        continue
    relative = path.relative_to(source).as_posix()
    folder = relative.split("/")[0]
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        own = re.match(r'\s*#\s*include\s+"(\w+)/', line)
        if own:
            target = own.group(1)
            if target != folder and target not in allowed.get(folder, set()) \
                    and (relative, target) not in exceptions:
                breaches.append(f"{relative}:{number}: {folder}/ includes {target}/")
        module = re.match(r"\s*#\s*include\s+<(juce_\w+)/", line)
        if module and module.group(1) in gui_modules and folder in headless:
            breaches.append(f"{relative}:{number}: {folder}/ includes the GUI module {module.group(1)}")

for breach in breaches:
    print(breach)
sys.exit(1 if breaches else 0)
