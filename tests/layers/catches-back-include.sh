#!/usr/bin/env bash
# The layers check must fail on a deliberate back include, a sideways link, a back include
# between two folders of ui and a test helper used outside the tests, and pass the same tree
# without them.
set -euo pipefail
repo=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/src/{support,ui,history,migration} "$tree"/src/ui/{shared,hub,testing} "$tree"/{tests,tools,bench}
cp "$repo/src/layers.txt" "$tree/src/"
echo '#pragma once' >"$tree/src/ui/View.h"
printf '#pragma once\n#include "support/Text.h"\n' >"$tree/src/ui/Page.h"
echo '#pragma once' >"$tree/src/support/Text.h"
echo 'tarvo_library(history DEPS support)' >"$tree/src/history/CMakeLists.txt"
echo '#pragma once' >"$tree/src/ui/shared/Look.h"
echo '#pragma once' >"$tree/src/ui/testing/GuiTestApp.h"
printf '#pragma once\n#include "ui/shared/Look.h"\n' >"$tree/src/ui/hub/Hub.h"
printf '#include "ui/shared/Look.h"\n#include "ui/testing/GuiTestApp.h"\n' >"$tree/src/ui/shared/LookTest.cpp"

out=$(bash "$repo/scripts/check-layers" "$tree") || { echo "$out"; echo "a clean tree failed"; exit 1; }

echo '#include "ui/View.h"' >>"$tree/src/support/Text.h"
echo 'tarvo_library(history DEPS support migration)' >"$tree/src/history/CMakeLists.txt"
echo '#include "ui/hub/Hub.h"' >>"$tree/src/ui/shared/Look.h"
echo '#include "ui/testing/GuiTestApp.h"' >>"$tree/src/ui/hub/Hub.h"
if out=$(bash "$repo/scripts/check-layers" "$tree"); then
  echo "$out"; echo "the back includes and the sideways link passed"; exit 1
fi
grep -q '^FAULT src/support/Text.h:2: #include "ui/View.h": support -> ui: back up' <<<"$out" ||
  { echo "$out"; echo "no fault for the back include"; exit 1; }
grep -q '^FAULT src/history/CMakeLists.txt: tarvo_library(history ... migration): history -> migration: sideways' <<<"$out" ||
  { echo "$out"; echo "no fault for the sideways link"; exit 1; }
grep -q '^FAULT src/ui/shared/Look.h:2: #include "ui/hub/Hub.h": ui/shared -> ui/hub: back up' <<<"$out" ||
  { echo "$out"; echo "no fault for the back include inside ui"; exit 1; }
grep -q '^FAULT src/ui/hub/Hub.h:3: #include "ui/testing/GuiTestApp.h": ui/hub -> ui/testing: only the tests' <<<"$out" ||
  { echo "$out"; echo "no fault for the test helper outside the tests"; exit 1; }
echo "the layers check caught all four"
