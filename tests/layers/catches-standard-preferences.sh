#!/usr/bin/env bash
# The layers check must fail on a call of Preferences::standard() in product code below src/app,
# in the screenshot tool and in a benchmark, and pass the same calls in src/app, in a test and in a
# comment.
set -euo pipefail
repo=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/src/{support,platform/prefs,capture,app} "$tree"/{tests,tools/screenshots,bench}
cp "$repo/src/layers.txt" "$tree/src/"
printf '#pragma once\nclass PreferenceDomain;\n' >"$tree/src/platform/prefs/Preferences.h"
printf '#include "platform/prefs/Preferences.h"\n// Read through Preferences::standard() no more.\n' \
  >"$tree/src/capture/Output.cpp"
printf '#include "platform/prefs/Preferences.h"\nauto& p = Preferences::standard();\n' >"$tree/src/app/main.cpp"
printf '#include "platform/prefs/Preferences.h"\nauto& p = Preferences::standard();\n' >"$tree/src/capture/OutputTest.cpp"
printf 'auto& p = Preferences::standard();\n' >"$tree/tests/AppTest.cpp"

out=$(bash "$repo/scripts/check-layers" "$tree") || { echo "$out"; echo "a clean tree failed"; exit 1; }

printf 'bool keepOnly() { return isKeepOnly(Preferences::standard()); }\n' >>"$tree/src/capture/Output.cpp"
printf 'auto& shots = Preferences :: standard ();\n' >"$tree/tools/screenshots/Shots.cpp"
printf 'auto& bench = Preferences::standard();\n' >"$tree/bench/Bench.h"
if out=$(bash "$repo/scripts/check-layers" "$tree"); then
  echo "$out"; echo "the planted calls passed"; exit 1
fi
for file in src/capture/Output.cpp:3 tools/screenshots/Shots.cpp:1 bench/Bench.h:1; do
  grep -q "^FAULT $file: Preferences::standard() outside src/app" <<<"$out" ||
    { echo "$out"; echo "no fault for the call in ${file%:*}"; exit 1; }
done
grep -q '^3 call(s) of Preferences::standard() outside src/app and the tests$' <<<"$out" ||
  { echo "$out"; echo "other faults than the three calls"; exit 1; }
echo "the layers check caught all three calls"
