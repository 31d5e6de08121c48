#!/usr/bin/env bash
# The layers check must fail on a deliberate back include and a sideways link, and pass the same
# tree without them.
set -euo pipefail
repo=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/src/{support,ui,history,migration} "$tree"/{tests,tools,bench}
cp "$repo/src/layers.txt" "$tree/src/"
echo '#pragma once' >"$tree/src/ui/View.h"
printf '#pragma once\n#include "support/Text.h"\n' >"$tree/src/ui/Page.h"
echo '#pragma once' >"$tree/src/support/Text.h"
echo 'tarvo_library(history DEPS support)' >"$tree/src/history/CMakeLists.txt"

out=$(bash "$repo/scripts/check-layers" "$tree") || { echo "$out"; echo "a clean tree failed"; exit 1; }

echo '#include "ui/View.h"' >>"$tree/src/support/Text.h"
echo 'tarvo_library(history DEPS support migration)' >"$tree/src/history/CMakeLists.txt"
if out=$(bash "$repo/scripts/check-layers" "$tree"); then
  echo "$out"; echo "the back include and the sideways link passed"; exit 1
fi
grep -q '^FAULT src/support/Text.h:2: #include "ui/View.h": support -> ui: back up' <<<"$out" ||
  { echo "$out"; echo "no fault for the back include"; exit 1; }
grep -q '^FAULT src/history/CMakeLists.txt: tarvo_library(history ... migration): history -> migration: sideways' <<<"$out" ||
  { echo "$out"; echo "no fault for the sideways link"; exit 1; }
echo "the layers check caught both"
