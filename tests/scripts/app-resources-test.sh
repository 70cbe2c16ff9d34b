#!/usr/bin/env bash
# Every file in the programs' resource folder must be a node of the graph ninja builds for the
# `corvane` target (`ninja -t graph`: every file made on the way, order-only dependencies included), so that `cmake --build build --target corvane` gives a program with its images, pages,
# lists and databases. Run after a full build (the folder then holds everything any target makes).
set -euo pipefail
build=$1
resources=$2

if [ ! -d "$resources" ] || [ -z "$(ls -A "$resources")" ]; then
    echo "app-resources-test: $resources is empty; build everything first" >&2
    exit 1
fi

inputs=$(ninja -C "$build" -t graph corvane | sed -n 's/.*\[label="\([^"]*\)".*/\1/p')
missing=0
while IFS= read -r -d '' file; do
    relative=${file#"$build"/}
    if ! grep -qxF -e "$relative" -e "$file" <<<"$inputs"; then
        echo "app-resources-test: building corvane does not make $relative" >&2
        missing=$((missing + 1))
    fi
done < <(find "$resources" -type f ! -name '*.tmp' -print0)

if [ "$missing" -ne 0 ]; then
    echo "app-resources-test: $missing resource files are not built with the corvane target" >&2
    exit 1
fi
echo "app-resources-test: every resource file is built with the corvane target"
